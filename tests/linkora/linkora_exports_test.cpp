// The built Linkora shared object exports the device-service interface, and
// only it: its dynamic symbol table holds exactly the DVK_ functions the
// public header declares.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string readFile(const char* path) {
    // A file that can't be opened gives an empty string, not an error. Both parsers then return
    // empty sets, and the assertions in the test report it.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names the header declares with LINKORA_API.
std::set<std::string> declaredFunctions(const std::string& header) {
    std::set<std::string> names;
    // The part before the name may not contain ';' or '(', so a match can't run past the end of
    // one declaration into the next. The name is captured up to its opening parenthesis, and line
    // breaks in between are allowed.
    static const std::regex declaration(R"(LINKORA_API[^;(]*\b(DVK_\w+)\s*\()");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// The defined global and weak symbols of a 64-bit ELF shared object's
// dynamic symbol table; empty when the file is not one.
std::set<std::string> exportedSymbols(const std::string& image) {
    std::set<std::string> names;
    // The size is compared first, so the magic and class bytes are read only from a file that
    // holds a full header.
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64) {
        return names;
    }
    Elf64_Ehdr eh;
    // Copied out instead of cast, because bytes in a string need not be aligned for the ELF
    // structures.
    std::memcpy(&eh, image.data(), sizeof eh);
    if (eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > image.size()) {
        return names;
    }
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), image.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    for (const auto& sh : sections) {
        // For a dynamic symbol table, sh_link is the index of the section that holds its names.
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr& strings = sections[sh.sh_link];
        for (uint64_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size &&
                                          off + sizeof(Elf64_Sym) <= image.size();
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports, and local or untyped ones are no exported function or
            // object. A name offset beyond the string table is skipped too.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                ELF64_ST_TYPE(sym.st_info) == STT_NOTYPE || sym.st_name >= strings.sh_size) {
                continue;
            }
            names.insert(image.c_str() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

TEST(LinkoraExports, ExactlyTheDeclaredFunctionsLeaveTheLibrary) {
    const auto declared = declaredFunctions(readFile(LINKORA_HEADER));
    // Keeps the comparison from passing on two nearly empty sets when the header is not found or
    // the pattern stops matching.
    ASSERT_GT(declared.size(), 60u) << "the header's declarations were not found";
    const auto exported = exportedSymbols(readFile(LINKORA_PATH));
    ASSERT_FALSE(exported.empty()) << "no dynamic symbols read from " << LINKORA_PATH;
    std::vector<std::string> missing, extra;
    // set_difference needs sorted input, which std::set provides. Running it both ways tells
    // missing names from extra ones.
    std::set_difference(declared.begin(), declared.end(), exported.begin(), exported.end(),
                        std::back_inserter(missing));
    std::set_difference(exported.begin(), exported.end(), declared.begin(), declared.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(missing, std::vector<std::string>{}) << "declared but not exported";
    EXPECT_EQ(extra, std::vector<std::string>{}) << "exported but not declared";
}

TEST(LinkoraExports, LoadsAndAnswersItsVersion) {
    // RTLD_NOW resolves function references at load, so an unresolved one fails here and dlerror
    // names it.
    void* lib = dlopen(LINKORA_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto version = reinterpret_cast<int32_t (*)()>(dlsym(lib, "DVK_GetVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version(), 0x0100);
    dlclose(lib);
}

} // namespace
