// SBS package texts: what the reader accepts, the writer writes, and the
// written text reads back and writes the same text again.
#include <string>

#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const SbsResourceLoader no_loader;
  auto read = read_sbs_package(fuzz::bytes_of(data, size), "fuzz.sbs", no_loader);
  if (!read) return 0;
  auto first = write_sbs_package(read->document);
  if (!first) return 0;  // a document the writer refuses (its own message)
  auto again = read_sbs_package(*first, "fuzz.sbs", no_loader);
  fuzz::check(again.has_value(), "a written package does not read back",
              *first + "\n" + (again ? "" : again.error().message));
  auto second = write_sbs_package(again->document);
  fuzz::check(second.has_value(), "a package read back is refused by the writer");
  fuzz::check(*second == *first, "a package reads back as another", *first + "\n" + *second);
  return 0;
}
