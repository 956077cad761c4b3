#!/usr/bin/python3
"""Runs the examples of the documentation as written and checks their output.

    doc-examples.py readme   <source dir> <build dir>
    doc-examples.py protocol <source dir> <olvenic-cli>

readme: every command of the README's "Build and test" section, in order, in
one fresh folder, on the given build: tools/run.sh as it is (without a
display, so it runs the headless export), olvenic-cli from the build folder;
each must print what its check expects (stdout one JSON document, build
messages elsewhere). A command without a check fails the test, so new
examples get one.

protocol: the request and reply lines of docs/control-protocol.md, and every
"`request` is answered `reply`" of the README and that document, sent to
`olvenic-cli serve` on standard input; the replies must match byte for byte.
"""
import json
import os
import re
import shlex
import struct
import subprocess
import sys
import tempfile

failures = []


def fail(what, why):
    failures.append(f"{what}: {why}")


def section(text, heading):
    start = text.index(heading)
    end = text.find("\n## ", start + len(heading))
    return text[start:end if end >= 0 else len(text)]


def code_lines(text):
    """Indented lines of the text's code blocks, comments and blanks dropped."""
    out = []
    for line in text.splitlines():
        if line.startswith("    ") and line.strip() and not line.lstrip().startswith("#"):
            out.append(line[4:])
    return out


def json_doc(out, what):
    try:
        return json.loads(out)
    except ValueError as e:
        fail(what, f"stdout is not one JSON document ({e}): {out[:200]!r}")
        return None


def png_header(path):
    with open(path, "rb") as f:
        head = f.read(26)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    width, height, depth = struct.unpack(">IIB", head[16:25])
    return width, height, depth


# ---------------------------------------------------------------- checks


def check_export_sample(r, cwd, what):
    doc = json_doc(r.stdout, what)
    files = doc and doc.get("files")
    if not files:
        return fail(what, f"no files listed: {r.stdout[:200]!r}")
    for f in files:
        if not f.startswith("out/") or png_header(os.path.join(cwd, f)) is None:
            fail(what, f"{f} is not a PNG file in out/")


def check_new(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if doc and (doc.get("path") != "my.sbs" or not os.path.isfile(os.path.join(cwd, "my.sbs"))):
        fail(what, f"my.sbs not written: {doc}")


def check_info(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if doc and doc.get("package", {}).get("name") != "Bricks":
        fail(what, f"not the package made by new: {json.dumps(doc)[:300]}")


def check_expose(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if doc is not None and "roughness" not in json.dumps(doc):
        fail(what, f"no input roughness in the reply: {doc}")


def check_cook_set(r, cwd, what):
    doc = json_doc(r.stdout, what)
    nodes = (doc or {}).get("nodes") or []
    if not nodes or any(n.get("error") for n in nodes):
        fail(what, f"no node timings, or a node failed: {json.dumps(doc)[:300]}")


def check_export_16(r, cwd, what):
    doc = json_doc(r.stdout, what)
    files = (doc or {}).get("files") or []
    if len(files) != 6:
        fail(what, f"six maps expected: {files}")
    for f in files:
        head = png_header(os.path.join(cwd, f))
        if head != (1024, 1024, 16):
            fail(what, f"{f}: (width, height, bit depth) {head}, expected (1024, 1024, 16)")


def check_export_tif(r, cwd, what):
    doc = json_doc(r.stdout, what)
    files = (doc or {}).get("files") or []
    if len(files) != 6:
        fail(what, f"six maps expected: {files}")
    try:
        import tifffile
    except ImportError:
        return fail(what, "python3-tifffile is needed to read the TIFF files back")
    for f in files:
        a = tifffile.imread(os.path.join(cwd, f))
        if not f.endswith(".tif") or str(a.dtype) != "float32" or a.shape[:2] != (512, 512):
            fail(what, f"{f}: {a.dtype} {a.shape}, expected 512 x 512 float32")


def check_render_3d(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if doc != {"height": 600, "path": "shot.png", "width": 800}:
        fail(what, f"reply {doc}")
    elif png_header(os.path.join(cwd, "shot.png"))[:2] != (800, 600):
        fail(what, "shot.png is not 800 x 600")


def check_render_2d(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if not doc or doc.get("path") != "node.png" or png_header(os.path.join(cwd, "node.png")) is None:
        fail(what, f"node.png not rendered: {doc}")


def check_run_save(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if doc is not None and (not isinstance(doc.get("id"), int) or not os.path.isfile(os.path.join(cwd, "edited.sbs"))):
        fail(what, f"no node id, or edited.sbs not written: {doc}")


def check_script_written(r, cwd, what):
    json_doc(open(os.path.join(cwd, "script.json")).read(), what)


def check_batch(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if doc is not None and (doc.get("failed") is not None or doc.get("completed") != 2 or not os.path.isfile(os.path.join(cwd, "batch.sbs"))):
        fail(what, f"report {doc}, or batch.sbs not written")


def check_commands(r, cwd, what):
    doc = json_doc(r.stdout, what)
    if not doc or not all("graph.node" in c["id"] for c in doc):
        fail(what, f"not the graph.node commands: {r.stdout[:200]!r}")


def check_nodes(r, cwd, what):
    doc = json_doc(r.stdout, what)
    ids = [n["id"] for n in doc or []]
    if "blur" not in ids or not all("blur" in i for i in ids):
        fail(what, f"not the blur nodes: {ids}")


def check_headless_export(r, cwd, what):
    if "no display" not in r.stderr:
        fail(what, f"no word on stderr that there is no display: {r.stderr.strip()[-300:]!r}")
    check_export_sample(r, cwd, what)


CHECKS = {
    "tools/run.sh": check_headless_export,
    "olvenic-cli new pbr my.sbs --size 512 --name Bricks": check_new,
    "olvenic-cli info my.sbs": check_info,
    "olvenic-cli run my.sbs graph.exposed.add '{\"bind\":{\"node\":5,\"param\":\"color\"},\"id\":\"roughness\"}' -o my.sbs": check_expose,
    "olvenic-cli cook my.sbs --set roughness=0.4 --full": check_cook_set,
    "olvenic-cli export my.sbs maps --depth 16 --size 1024": check_export_16,
    "olvenic-cli export my.sbs float-maps --format tif --depth 32": check_export_tif,
    "olvenic-cli render my.sbs shot.png --size 800x600 --scene sphere --yaw -30": check_render_3d,
    "olvenic-cli render sample node.png --view 2d --node 7": check_render_2d,
    "olvenic-cli run sample graph.node.add '{\"def\":\"uniform\"}' -o edited.sbs": check_run_save,
    "echo '{\"open\": \"my.sbs\", \"steps\": [{\"id\": \"graph.node.add\", \"params\": {\"def\": \"blur\"}}, {\"id\": \"edit.undo\"}], \"save\": \"batch.sbs\"}' > script.json": check_script_written,
    "olvenic-cli batch script.json": check_batch,
    "olvenic-cli commands --filter graph.node": check_commands,
    "olvenic-cli nodes --category atomic --filter blur": check_nodes,
}
# Commands of the section that are not examples of the program.
NOT_RUN = {"export PATH=\"$PWD/build/apps/olvenic-cli:$PATH\"", "tools/test.sh", "tools/bench.sh [--benchmark_filter=...]", "tools/build-cost.sh [build dir]",
           "CXX=clang++-19 tools/test.sh", "CXX=g++ tools/test.sh", "tools/fuzz.sh [FUZZER|all] [SECONDS]"}


def readme(source, build):
    text = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    commands = [c for c in code_lines(section(text, "## Build and test")) if c not in NOT_RUN]
    run_sh = os.path.join(source, "tools", "run.sh")
    # No display: tools/run.sh takes its headless road. The README's PATH
    # line, which names the build folder from the source folder, is done
    # here for the given build.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["OLVENIC_BUILD_DIR"] = build
    env["PATH"] = os.path.join(build, "apps", "olvenic-cli") + os.pathsep + env.get("PATH", "")
    with tempfile.TemporaryDirectory(prefix="olvenic-readme-") as cwd:
        for command in commands:
            check = CHECKS.get(command)
            if check is None:
                fail(command, "an example without a check: add one to tools/tests/doc-examples.py")
                continue
            line = command
            if line.startswith("tools/run.sh"):
                line = shlex.quote(run_sh) + line[len("tools/run.sh"):]
            r = subprocess.run(["bash", "-c", line], cwd=cwd, env=env, capture_output=True, text=True)
            if r.returncode != 0:
                fail(command, f"exit status {r.returncode}: {r.stderr.strip()[-400:]}")
                continue
            check(r, cwd, command)
    missing = set(CHECKS) - set(commands)
    for m in sorted(missing):
        fail(m, "checked here but no longer in the README: drop its check")


def protocol(source, cli):
    doc = open(os.path.join(source, "docs", "control-protocol.md"), encoding="utf-8").read()
    block = code_lines(section(doc, "## Requests and replies"))
    pairs = list(zip(block[0::2], block[1::2]))
    if len(block) % 2 or not pairs:
        fail("docs/control-protocol.md", "the example block must alternate request and reply lines")
    answered = re.compile(r"`(\{[^`]*\})` is answered `(\{[^`]*\})`")
    for name in ("README.md", os.path.join("docs", "control-protocol.md")):
        pairs += answered.findall(open(os.path.join(source, name), encoding="utf-8").read())
    for request, reply in pairs:
        # Each example in a fresh session, as a reader would try it.
        r = subprocess.run([cli, "serve"], input=request + "\n", capture_output=True, text=True)
        if r.returncode != 0 or r.stdout != reply + "\n":
            fail(request, f"answered {r.stdout.strip()!r}, the document says {reply!r} ({r.stderr.strip()})")


def main():
    mode, source, target = sys.argv[1:4]
    if mode == "readme":
        readme(source, target)
    elif mode == "protocol":
        protocol(source, target)
    else:
        sys.exit(f"unknown mode {mode}")
    for f in failures:
        print(f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
