// `olvenic-cli mcp` driven by the MCP SDK's own client over stdio: the
// handshake, the tool list, and a few tool calls that build, render, export
// and reopen a material.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const cli = process.env.OLVENIC_CLI;
const slow = { timeout: 600000 };

function json(result) {
  assert.equal(result.isError, false, JSON.stringify(result.content));
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return JSON.parse(result.content[0].text);
}

test("the SDK client builds, renders, exports and reopens a material", async () => {
  assert.ok(cli, "OLVENIC_CLI names the program");
  const root = mkdtempSync(join(tmpdir(), "olvenic-mcp-"));
  const client = new Client({ name: "olvenic-interop", version: "1.0.0" });
  const transport = new StdioClientTransport({
    command: cli,
    args: ["mcp", "--read-root", root, "--write-root", root],
    stderr: "inherit",
  });
  try {
    await client.connect(transport);
    assert.equal(client.getServerVersion().name, "olvenic");
    const instructions = client.getInstructions();
    assert.equal(instructions.length, 568);
    assert.ok(instructions.startsWith("Olvenic procedural material designer."));

    const { tools } = await client.listTools();
    assert.equal(tools.length, 20);
    assert.equal(tools[0].name, "bitmap_import");
    assert.equal(tools[19].name, "view_screenshot");

    const added = json(await client.callTool({ name: "node_add", arguments: { def: "uniform", at: [10, 20] } }));
    assert.equal(typeof added.id, "number");
    const session = json(await client.callTool({ name: "session_inspect", arguments: {} }, undefined, slow));
    assert.ok(JSON.stringify(session).includes(String(added.id)));

    const bad = await client.callTool({ name: "node_param", arguments: {} });
    assert.equal(bad.isError, true);
    assert.match(bad.content[0].text, /^failed to deserialize parameters: missing field `id`/);

    const render = await client.callTool({ name: "view_render", arguments: {} }, undefined, slow);
    assert.equal(render.isError, false, JSON.stringify(render.content));
    assert.equal(render.content[0].type, "image");
    assert.equal(render.content[0].mimeType, "image/png");
    const png = Buffer.from(render.content[0].data, "base64");
    assert.equal(png.subarray(12, 16).toString("latin1"), "IHDR");
    assert.equal(png.readUInt32BE(16), 1024);
    assert.equal(png.readUInt32BE(20), 768);
    assert.equal(render.content[1].text, "render {}: 1024x768 PNG");

    const exported = json(await client.callTool({ name: "material_export", arguments: { path: "mcp-material" } }, undefined, slow));
    assert.ok(exported.bytes > 0);
    assert.ok(statSync(join(root, exported.path.split("/").pop())).size > 0);
    const reopened = json(await client.callTool({ name: "package_open", arguments: { path: exported.path } }, undefined, slow));
    assert.ok(reopened.package);
  } finally {
    await client.close();
    rmSync(root, { recursive: true, force: true });
  }
});
