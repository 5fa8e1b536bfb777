// Replays fuzz inputs through the fuzz target without libFuzzer: the seeds and
// every finding kept as a regression, as one test of the ordinary build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  static const std::uint8_t kNothing = 0;  // libFuzzer never passes a null pointer either
  LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", name.c_str());
    return 2;
  }
  int inputs = 0;
  for (int k = 1; k < argc; ++k) {
    const std::filesystem::path arg = argv[k];
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) inputs += replay(entry.path());
      }
    } else if (std::filesystem::is_regular_file(arg)) {
      inputs += replay(arg);
    } else {
      std::fprintf(stderr, "%s: no such input: %s\n", name.c_str(), argv[k]);
      return 1;
    }
  }
  std::printf("%s: %d inputs replayed\n", name.c_str(), inputs);
  return 0;
}
