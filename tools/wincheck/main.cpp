// wincheck: the two converter libraries as their Windows callers use them. It loads Pirrow and
// Tavorin with LoadLibrary, finds every export by name and by ordinal, calls the exports with
// the standard Windows calling convention (and through the import libraries and headers), and
// converts a table of inputs, writing each call's status. Built for Linux too (dlopen, names
// only), it writes the same table from the Linux libraries, so scripts/test.d/60-windows.sh
// can compare the two builds status for status and byte for byte.
//
//   wincheck inputs DIR       writes the voice inputs of the table into DIR (fixed bytes)
//   wincheck run IN OUT       converts the table: the files into OUT/files/, the statuses into
//                             OUT/statuses.txt, the time of the large conversions (the
//                             fastest of kTimedRuns, in milliseconds) into OUT/timings.txt;
//                             exit status 1 when a status or an export is not what the
//                             callers expect
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Pirrow.h"
#include "faxconv/Tavorin.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
// Wine's drive Z: is the Unix root; writes to this device fail as on a full disk.
constexpr const char* kFullDisk = "Z:\\dev\\full";
using Export = int32_t(__stdcall*)(const char*, const char*);
#else
constexpr char kSeparator = '/';
constexpr const char* kFullDisk = "/dev/full";
using Export = int32_t (*)(const char*, const char*);
#endif

enum class Library : uint8_t { Pirrow, Tavorin };

// What the callers were linked against: the names, and the ordinals of the .def files.
struct ExportName {
  Library library;
  const char* name;
  unsigned ordinal;
  Export imported;  // the same function through the import library and the header
};

constexpr ExportName kExports[] = {
    {Library::Pirrow, "Ad6ktoPcm", 1, Ad6ktoPcm},
    {Library::Pirrow, "AdtoPcm", 2, AdtoPcm},
    {Library::Pirrow, "PcmtoAd", 3, PcmtoAd},
    {Library::Pirrow, "PcmtoWave", 4, PcmtoWave},
    {Library::Pirrow, "WavetoPcm", 5, WavetoPcm},
    {Library::Tavorin, "QvelCvt_Bfx2Tiff", 1, QvelCvt_Bfx2Tiff},
    {Library::Tavorin, "QvelCvt_Tiff2Bfx", 2, QvelCvt_Tiff2Bfx},
};

// How a row finds its function.
enum class Via : uint8_t { Name, Ordinal, Import };

// A timed row runs this often and reports its fastest run: the machine may be busy.
constexpr int kTimedRuns = 9;
enum class Timing : uint8_t { Once, Best };

// A row of the table. Paths: "$IN/" and "$OUT/" stand for the two folders, "$FULL" for a
// device whose writes fail as on a full disk, "" for an empty path, nullptr for a null pointer.
struct Case {
  const char* id;
  const char* exportName;
  Via via;
  const char* source;
  const char* destination;
  int32_t expected;
  Timing timing = Timing::Once;
};

// Inputs: voice.bin 4001 bytes and big.bin 1 MiB of fixed pseudo-random bytes (every byte is a
// valid sample of either voice format), every.wav, empty, readonly.wav (read-only), self.pcm,
// folder.pcm (a folder); doc.tif (three pages, Group 3 1-D), doc.bfx (the same pages), g4.tif
// (Group 4), readonly.tif (read-only), same.bfx (a TIFF under a BFX name), big.tif and big.bfx (20
// pages).
constexpr Case kCases[] = {
    // Each voice conversion of a small file; by name, by ordinal and through the import library.
    {"v-pcmtowave", "PcmtoWave", Via::Name, "$IN/voice.bin", "$OUT/voice.wav", 1},
    {"v-wavetopcm", "WavetoPcm", Via::Ordinal, "$IN/voice.bin", "$OUT/voice-w.pcm", 1},
    {"v-pcmtoad", "PcmtoAd", Via::Import, "$IN/voice.bin", "$OUT/voice.vox", 1},
    {"v-adtopcm", "AdtoPcm", Via::Name, "$IN/voice.bin", "$OUT/voice-a.pcm", 1},
    {"v-ad6ktopcm", "Ad6ktoPcm", Via::Ordinal, "$IN/voice.bin", "$OUT/voice-6k.pcm", 1},
    // Every 16-bit sample once: the whole domain of the encoder, whose curve goes through the
    // C library's log (msvcrt's on Windows, glibc's on Linux).
    {"v-every-sample", "WavetoPcm", Via::Name, "$IN/every.wav", "$OUT/every.pcm", 1},
    // WavetoPcm reads back what PcmtoWave wrote.
    {"v-roundtrip", "WavetoPcm", Via::Import, "$OUT/voice.wav", "$OUT/voice-back.pcm", 1},
    // An empty source: an empty destination, or PcmtoWave's header alone.
    {"v-empty-pcmtowave", "PcmtoWave", Via::Ordinal, "$IN/empty", "$OUT/empty.wav", 1},
    {"v-empty-wavetopcm", "WavetoPcm", Via::Name, "$IN/empty", "$OUT/empty-w.pcm", 1},
    {"v-empty-pcmtoad", "PcmtoAd", Via::Name, "$IN/empty", "$OUT/empty.vox", 1},
    {"v-empty-adtopcm", "AdtoPcm", Via::Import, "$IN/empty", "$OUT/empty-a.pcm", 1},
    {"v-empty-ad6ktopcm", "Ad6ktoPcm", Via::Name, "$IN/empty", "$OUT/empty-6k.pcm", 1},
    // -1: no source, a folder, a read-only source for WavetoPcm alone, empty and null paths.
    {"v-missing", "PcmtoAd", Via::Name, "$IN/missing.pcm", "$OUT/missing.vox", -1},
    {"v-missing-wave", "WavetoPcm", Via::Ordinal, "$IN/missing.wav", "$OUT/missing.pcm", -1},
    {"v-folder", "AdtoPcm", Via::Name, "$IN/folder.pcm", "$OUT/folder.pcm", -1},
    {"v-readonly", "WavetoPcm", Via::Name, "$IN/readonly.wav", "$OUT/readonly.pcm", -1},
    {"v-readonly-read", "PcmtoWave", Via::Name, "$IN/readonly.wav", "$OUT/readonly.wav", 1},
    {"v-empty-source-path", "Ad6ktoPcm", Via::Name, "", "$OUT/nothing.pcm", -1},
    {"v-null-source", "PcmtoWave", Via::Import, nullptr, "$OUT/nothing.wav", -1},
    // -2: a folder that does not exist, the source itself, an empty path.
    {"v-no-folder", "PcmtoWave", Via::Name, "$IN/voice.bin", "$OUT/no/such/folder.wav", -2},
    {"v-self", "PcmtoAd", Via::Name, "$IN/self.pcm", "$IN/self.pcm", -2},
    {"v-empty-destination-path", "AdtoPcm", Via::Ordinal, "$IN/voice.bin", "", -2},
    // -3: every write fails.
    {"v-full-pcmtowave", "PcmtoWave", Via::Name, "$IN/voice.bin", "$FULL", -3},
    {"v-full-wavetopcm", "WavetoPcm", Via::Name, "$IN/voice.bin", "$FULL", -3},
    {"v-full-pcmtoad", "PcmtoAd", Via::Name, "$IN/voice.bin", "$FULL", -3},
    {"v-full-adtopcm", "AdtoPcm", Via::Name, "$IN/voice.bin", "$FULL", -3},
    {"v-full-ad6ktopcm", "Ad6ktoPcm", Via::Name, "$IN/voice.bin", "$FULL", -3},

    // Both fax conversions, each way of finding them; the destination gets its extension.
    {"f-bfx2tiff", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/doc.bfx", "$OUT/doc.tif", 1},
    {"f-tiff2bfx", "QvelCvt_Tiff2Bfx", Via::Ordinal, "$IN/doc.tif", "$OUT/doc.bfx", 1},
    {"f-bfx2tiff-import", "QvelCvt_Bfx2Tiff", Via::Import, "$IN/doc.bfx", "$OUT/import.x", 1},
    {"f-tiff2bfx-import", "QvelCvt_Tiff2Bfx", Via::Import, "$IN/doc.tif", "$OUT/import.x", 1},
    {"f-roundtrip", "QvelCvt_Tiff2Bfx", Via::Name, "$OUT/doc.tif", "$OUT/back.bfx", 1},
    {"f-extension-dots", "QvelCvt_Bfx2Tiff", Via::Ordinal, "$IN/doc.bfx", "$OUT/page.one.two", 1},
    {"f-extension-none", "QvelCvt_Tiff2Bfx", Via::Name, "$IN/doc.tif", "$OUT/noext", 1},
    {"f-extension-folder", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/doc.bfx", "$OUT/in.box/page", 1},
    {"f-readonly-bfx", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/readonly.bfx", "$OUT/ro.tif", 1},
    // -1: no source, not a BFX or TIFF file, a read-only TIFF, an empty source path.
    {"f-missing", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/missing.bfx", "$OUT/missing.tif", -1},
    {"f-not-bfx", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/voice.bin", "$OUT/notbfx.tif", -1},
    {"f-not-tiff", "QvelCvt_Tiff2Bfx", Via::Ordinal, "$IN/voice.bin", "$OUT/nottiff.bfx", -1},
    {"f-empty-bfx", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/empty", "$OUT/empty.tif", -1},
    {"f-readonly-tiff", "QvelCvt_Tiff2Bfx", Via::Name, "$IN/readonly.tif", "$OUT/ro.bfx", -1},
    {"f-empty-source-path", "QvelCvt_Tiff2Bfx", Via::Name, "", "$OUT/nothing.bfx", -1},
    {"f-null-source", "QvelCvt_Bfx2Tiff", Via::Import, nullptr, "$OUT/nothing.tif", -1},
    // -2: an empty destination path, a folder that does not exist, a destination that (with its
    // extension) is the source.
    {"f-empty-destination-path", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/doc.bfx", "", -2},
    {"f-null-destination", "QvelCvt_Tiff2Bfx", Via::Import, "$IN/doc.tif", nullptr, -2},
    {"f-no-folder", "QvelCvt_Tiff2Bfx", Via::Name, "$IN/doc.tif", "$OUT/no/such/doc.bfx", -2},
    {"f-self", "QvelCvt_Tiff2Bfx", Via::Name, "$IN/same.bfx", "$IN/same.x", -2},
    // -3: a Group 4 page (the BFX keeps its signature alone).
    {"f-group4", "QvelCvt_Tiff2Bfx", Via::Name, "$IN/g4.tif", "$OUT/g4.bfx", -3},

    // The timed conversions: a 1 MiB voice file through each export, a 20-page fax both ways.
    {"t-pcmtowave", "PcmtoWave", Via::Name, "$IN/big.bin", "$OUT/big.wav", 1, Timing::Best},
    {"t-wavetopcm", "WavetoPcm", Via::Name, "$IN/big.bin", "$OUT/big-w.pcm", 1, Timing::Best},
    {"t-pcmtoad", "PcmtoAd", Via::Name, "$IN/big.bin", "$OUT/big.vox", 1, Timing::Best},
    {"t-adtopcm", "AdtoPcm", Via::Name, "$IN/big.bin", "$OUT/big-a.pcm", 1, Timing::Best},
    {"t-ad6ktopcm", "Ad6ktoPcm", Via::Name, "$IN/big.bin", "$OUT/big-6k.pcm", 1, Timing::Best},
    {"t-bfx2tiff", "QvelCvt_Bfx2Tiff", Via::Name, "$IN/big.bfx", "$OUT/big.tif", 1, Timing::Best},
    {"t-tiff2bfx", "QvelCvt_Tiff2Bfx", Via::Name, "$IN/big.tif", "$OUT/big.bfx", 1, Timing::Best},
};

#ifdef _WIN32
constexpr const char* kLibraryFiles[] = {"Pirrow.dll", "Tavorin.dll"};
#else
constexpr const char* kLibraryFiles[] = {"libPirrow.so", "libTavorin.so"};
#endif

// A loaded library and what was found in it.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* file) : file_(file) {
#ifdef _WIN32
    handle_ = ::LoadLibraryA(file);
#else
    handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  [[nodiscard]] bool loaded() const {
    return handle_ != nullptr;
  }
  [[nodiscard]] const char* file() const {
    return file_;
  }

  [[nodiscard]] Export ByName(const char* name) const {
#ifdef _WIN32
    return reinterpret_cast<Export>(reinterpret_cast<void*>(::GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<Export>(::dlsym(handle_, name));
#endif
  }

#ifdef _WIN32
  [[nodiscard]] Export ByOrdinal(unsigned ordinal) const {
    return reinterpret_cast<Export>(reinterpret_cast<void*>(
        ::GetProcAddress(handle_, MAKEINTRESOURCEA(static_cast<WORD>(ordinal)))));
  }
#endif

 private:
  const char* file_;
#ifdef _WIN32
  HMODULE handle_;
#else
  void* handle_;
#endif
};

#if defined(_WIN32) && defined(__i386__)
// Calls f as a 32-bit caller does: the two arguments pushed right to left, and the callee
// removes them. A function built for another convention would leave them on the stack, which a
// compiled call cannot notice (it restores the stack from its frame), so the stack pointer is
// compared by hand.
__attribute__((noinline)) int32_t CallStdcall(Export f, const char* source, const char* destination,
                                              bool& balanced) {
  int32_t status;
  uintptr_t before;
  uintptr_t after;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl %%edx\n\t"
      "pushl %%ecx\n\t"
      "call *%%eax\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(status), "=&S"(before), "=&D"(after), "+c"(source), "+d"(destination)
      : "0"(f)
      : "memory", "cc");
  balanced = before == after;
  return status;
}
#endif

// The expected entries of the export tables, and nothing else.
bool CheckExports(const std::vector<LoadedLibrary>& libraries, std::vector<Export>& found) {
  bool ok = true;
  for (const ExportName& e : kExports) {
    const LoadedLibrary& lib = libraries[static_cast<std::size_t>(e.library)];
    const Export byName = lib.ByName(e.name);
    std::string how = "by name";
    bool good = byName != nullptr;
#ifdef _WIN32
    const Export byOrdinal = lib.ByOrdinal(e.ordinal);
    how += " and by ordinal " + std::to_string(e.ordinal);
    good = good && byOrdinal == byName;
    // 32-bit __stdcall names decorated, as a linker might have exported them beside the plain
    // ones.
    const std::string decorated = std::string(e.name) + "@8";
    good = good && lib.ByName(decorated.c_str()) == nullptr &&
           lib.ByName(("_" + decorated).c_str()) == nullptr;
#endif
    std::fprintf(stderr, "%-12s %-17s found %s: %s\n", lib.file(), e.name, how.c_str(),
                 good ? "ok" : "WRONG");
    ok = ok && good;
    found.push_back(byName);
  }
#ifdef _WIN32
  // No ordinal beyond those of the .def files.
  for (std::size_t l = 0; l < libraries.size(); ++l) {
    const auto count = static_cast<unsigned>(std::count_if(
        std::begin(kExports), std::end(kExports),
        [l](const ExportName& e) { return static_cast<std::size_t>(e.library) == l; }));
    if (libraries[l].ByOrdinal(count + 1) != nullptr) {
      std::fprintf(stderr, "%s has an export with ordinal %u\n", libraries[l].file(), count + 1);
      ok = false;
    }
  }
#endif
  return ok;
}

std::string Expand(const char* pattern, const std::string& in, const std::string& out) {
  std::string_view p(pattern);
  if (p == "$FULL") return kFullDisk;
  std::string path;
  if (p.starts_with("$IN/")) {
    path = in;
    p.remove_prefix(3);
  } else if (p.starts_with("$OUT/")) {
    path = out;
    p.remove_prefix(4);
  }
  for (const char c : p) path += c == '/' ? kSeparator : c;
  return path;
}

// Fixed pseudo-random bytes (xorshift64*), the same on every system.
std::vector<char> FixedBytes(std::size_t count, uint64_t first) {
  std::vector<char> bytes(count);
  uint64_t x = first;
  for (char& b : bytes) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    b = static_cast<char>((x * 0x2545F4914F6CDD1Dull) >> 56);
  }
  return bytes;
}

int WriteInputs(const fs::path& dir) {
  fs::create_directories(dir / "folder.pcm");
  const struct {
    const char* name;
    std::size_t size;
  } files[] = {{"voice.bin", 4001},
               {"big.bin", 1 << 20},
               {"empty", 0},
               {"readonly.wav", 300},
               {"self.pcm", 500}};
  uint64_t first = 0x7E17'0A5C'0DE5'0001ull;
  for (const auto& f : files) {
    const std::vector<char> bytes = FixedBytes(f.size, first++);
    std::ofstream(dir / f.name, std::ios::binary).write(bytes.data(), std::ssize(bytes));
  }
  // A 58-byte header (WavetoPcm skips it unread), then -32768 to 32767, little-endian.
  std::vector<char> every(58);
  for (int32_t v = -32768; v <= 32767; ++v) {
    every.push_back(static_cast<char>(v & 0xFF));
    every.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  std::ofstream(dir / "every.wav", std::ios::binary).write(every.data(), std::ssize(every));
  fs::permissions(dir / "readonly.wav",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return 0;
}

int Run(const std::string& in, const std::string& out) {
  const std::string files = out + kSeparator + "files";
  fs::create_directories(files);
  std::vector<LoadedLibrary> libraries;
  for (const char* file : kLibraryFiles) {
    libraries.emplace_back(file);
    if (!libraries.back().loaded()) {
      std::fprintf(stderr, "wincheck: cannot load %s\n", file);
      return 1;
    }
  }
  std::vector<Export> found;
  bool ok = CheckExports(libraries, found);

  std::ofstream statuses(out + kSeparator + "statuses.txt", std::ios::binary);
  std::ofstream timings(out + kSeparator + "timings.txt", std::ios::binary);
  for (const Case& c : kCases) {
    const auto e = std::find_if(
        std::begin(kExports), std::end(kExports),
        [&c](const ExportName& x) { return x.name == std::string_view(c.exportName); });
    const std::size_t index = static_cast<std::size_t>(e - std::begin(kExports));
    Export f = c.via == Via::Import ? e->imported : found[index];
#ifdef _WIN32
    if (c.via == Via::Ordinal)
      f = libraries[static_cast<std::size_t>(e->library)].ByOrdinal(e->ordinal);
#endif
    if (f == nullptr) {
      statuses << c.id << '\t' << c.exportName << "\tnot found\n";
      ok = false;
      continue;
    }
    const std::string source = c.source ? Expand(c.source, in, files) : std::string();
    const std::string destination =
        c.destination ? Expand(c.destination, in, files) : std::string();
    const char* src = c.source ? source.c_str() : nullptr;
    const char* dst = c.destination ? destination.c_str() : nullptr;

    int32_t status = 0;
    bool balanced = true;
    double best = 0;
    const int runs = c.timing == Timing::Best ? kTimedRuns : 1;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
#if defined(_WIN32) && defined(__i386__)
      status = CallStdcall(f, src, dst, balanced);
#else
      status = f(src, dst);
#endif
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      best = run == 0 ? ms : std::min(best, ms);
    }
    const bool good = status == c.expected && balanced;
    ok = ok && good;
    const char* via = c.via == Via::Name ? "name" : c.via == Via::Ordinal ? "ordinal" : "import";
    statuses << c.id << '\t' << c.exportName << '\t' << via << '\t' << status
             << (balanced ? "" : " unbalanced") << '\n';
    if (c.timing == Timing::Best) timings << c.id << '\t' << best << '\n';
    if (!good) {
      std::fprintf(stderr, "wincheck: %s: %s returned %d, expected %d%s\n", c.id, c.exportName,
                   status, c.expected, balanced ? "" : ", and left the stack unbalanced");
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "inputs" && argc == 3) return WriteInputs(argv[2]);
  if (command == "run" && argc == 4) return Run(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: wincheck inputs DIR\n"
               "       wincheck run IN OUT\n"
               "Converts a table of inputs with every export of Pirrow and Tavorin, loaded as\n"
               "their callers load them; see docs/windows.md.\n");
  return 2;
}
