// What the module shows the system besides clap_entry: its exported
// symbols, the libraries it needs, and on Windows its version resource.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/clap_test_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#include <elf.h>
#endif

namespace kest::test {
namespace {

#ifndef _WIN32

// The defined global and weak symbols of an ELF64 file's dynamic symbol table.
std::set<std::string> ElfExports(const std::string& path) {
  // A file that can't be opened, is too short or is not ELF64 gives an empty set, which fails the
  // comparison in the test instead of passing it.
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr))
    return names;
  Elf64_Ehdr header;
  // Copied out, not cast, because the byte buffer promises no alignment for the ELF structures.
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return names;
  auto section = [&](size_t i) {
    Elf64_Shdr s;
    // The step between section headers is the file's own e_shentsize, while only the known
    // structure is copied.
    std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM)
      continue;
    // A symbol table's sh_link is the index of the string table that holds its names.
    const Elf64_Shdr strings = section(symbols.sh_link);
    // Entry 0 is the reserved null symbol. With 24-byte entries, a section of 72 bytes holds
    // three, and 1 and 2 are read.
    for (size_t k = 1; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + symbols.sh_offset + k * sizeof sym, sizeof sym);
      const int binding = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are what the module imports, not what it offers.
      if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
        continue;
      names.insert(bytes.data() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

// Comparing whole sets catches an extra symbol, such as a leaked weak template instance, as well
// as a missing one.
TEST(Module, ExportsOnlyTheEntryAndTheFactory) {
  EXPECT_EQ(ElfExports(KestModulePath()), (std::set<std::string>{"clap_entry", "clap_factory"}));
}

#else

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Reads the PE headers from the loaded image rather than the file. The module handle is the
// image's base address, so the relative addresses in the headers can simply be added to base, for
// as long as module stays loaded.
class WindowsModule : public ::testing::Test {
protected:
  PluginModule module{KestModulePath()};
  const unsigned char* base = nullptr;
  const IMAGE_NT_HEADERS64* nt = nullptr;

  void SetUp() override {
    // A failed assertion in SetUp() keeps the test body from running, so the tests can use nt
    // without checking it.
    ASSERT_TRUE(module.Loaded()) << module.Error();
    base = static_cast<const unsigned char*>(module.Handle());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
  }
  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    return nt->OptionalHeader.DataDirectory[index];
  }
};

TEST_F(WindowsModule, ImportsOnlySystemLibraries) {
  const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  // Address 0 means there is no such table; going on would read the image's own header as one.
  ASSERT_NE(dir.VirtualAddress, 0u);
  std::vector<std::string> imports;
  // The table carries no count; a descriptor with a zero Name ends it.
  for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0; ++d)
    imports.push_back(Lower(reinterpret_cast<const char*>(base + d->Name)));
  EXPECT_FALSE(imports.empty());
  // Lower-case, because the linker may write a name as KERNEL32.dll and the lookup is exact. The
  // loop also accepts names that begin with the CRT prefix: api-ms-win-crt-runtime-l1-1-0.dll
  // passes, vcruntime140.dll does not.
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};
  for (const std::string& name : imports)
    EXPECT_TRUE(allowed.count(name) || name.rfind("api-ms-win-crt-", 0) == 0) << name;
}

TEST_F(WindowsModule, ExportsOnlyTheEntryAndTheFactory) {
  const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  // An array of relative addresses, each leading to one name.
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    found.insert(reinterpret_cast<const char*>(base + names[i]));
  EXPECT_EQ(found, (std::set<std::string>{"clap_entry", "clap_factory"}));
}

TEST(Module, VersionResource) {
  const std::string path = KestModulePath();
  const std::wstring wide(path.begin(), path.end());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(fixed->dwFileVersionLS, (5u << 16) | 0u);

  struct Translation {
    WORD language, codePage;
  };
  Translation* translation = nullptr;
  // The strings are filed under language and code page, so the first pair listed here is needed to
  // build their path.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, sizeof(Translation));
  auto value = [&](const wchar_t* key) {
    wchar_t query[128];
    // Four hex digits each: language 0x0409 with code page 0x04b0 gives 040904b0.
    swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->codePage, key);
    wchar_t* text = nullptr;
    UINT chars = 0;
    // A missing key becomes a visible text, so the comparison fails with a readable message and
    // the other keys are still checked.
    if (!VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&text), &chars) || !text)
      return std::string("(missing)");
    std::string narrow;
    for (const wchar_t* c = text; *c; ++c)
      narrow.push_back(static_cast<char>(*c));
    return narrow;
  };
  EXPECT_EQ(value(L"CompanyName"), "Quillfen");
  EXPECT_EQ(value(L"ProductName"), "Kest");
  EXPECT_EQ(value(L"FileVersion"), "1.0.5.0");
  EXPECT_EQ(value(L"FileDescription"), "Kest CLAP audio plugin");
  EXPECT_EQ(value(L"OriginalFilename"), "Kest.clap");
}

#endif

} // namespace
} // namespace kest::test
