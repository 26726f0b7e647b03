// Build-time tool: turns the crash reporter's readable settings table into the binary form
// stream the reporter reads, and writes it as a C++ byte array.
//   make_settings_resource <table> <output.cpp>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << '\n';
    std::exit(1);
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string quotedText(const std::string& value, const std::string& where) {
    if (value.size() < 2 || value.back() != '"') {
        fail(where, "unterminated text");
    }
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        } else if (value[i] == '"') {
            fail(where, "unescaped quote inside a text");
        }
        text += value[i];
    }
    return text;
}

bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

// Value types of the stream: 2/3/4 integers, 6 short text, 8/9 false/true, 12 long text,
// 20 UTF-8 text.
void putValue(std::string& out, const std::string& value, const std::string& where) {
    if (value == "true" || value == "false") {
        out += static_cast<char>(value == "true" ? 9 : 8);
    } else if (!value.empty() && value.front() == '"') {
        const std::string text = quotedText(value, where);
        if (!isAscii(text)) {
            out += static_cast<char>(20);
            putLittleEndian(out, static_cast<std::uint32_t>(text.size()), 4);
        } else if (text.size() <= 255) {
            out += static_cast<char>(6);
            out += static_cast<char>(text.size());
        } else {
            out += static_cast<char>(12);
            putLittleEndian(out, static_cast<std::uint32_t>(text.size()), 4);
        }
        out += text;
    } else {
        std::size_t used = 0;
        long long number = 0;
        try {
            number = std::stoll(value, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != value.size() || number < INT32_MIN || number > INT32_MAX) {
            fail(where, "not true, false, a 32-bit number or a quoted text: " + value);
        }
        const int bytes = number >= -128 && number <= 127       ? 1
                          : number >= -32768 && number <= 32767 ? 2
                                                                : 4;
        out += static_cast<char>(bytes == 1 ? 2 : bytes == 2 ? 3 : 4);
        putLittleEndian(out, static_cast<std::uint32_t>(number), bytes);
    }
}

std::string encodeTable(std::istream& in, const std::string& fileName) {
    std::string out = "TPF0";
    out += '\x0A';
    out += "TQelExcept";
    out += '\x09';
    out += "qelExcept";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = fileName + ":" + std::to_string(number);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            fail(where, "expected Key = value");
        }
        const std::string key = trimmed(line.substr(0, equals));
        if (key.empty() || key.size() > 255) {
            fail(where, "key name must have 1 to 255 characters");
        }
        out += static_cast<char>(key.size());
        out += key;
        putValue(out, trimmed(line.substr(equals + 1)), where);
    }
    out += '\0';
    return out;
}

std::string byteArraySource(const std::string& bytes) {
    std::ostringstream out;
    out << "// Written by make_settings_resource from the readable settings table; do not edit.\n"
           "#include \"crashreport/settings/ProgramSettingsResource.h\"\n\n"
           "namespace {\nconst unsigned char settingsBytes[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ")
            << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    out << "\n};\n} // namespace\n\n"
           "std::string_view ProgramSettingsResource() {\n"
           "    return {reinterpret_cast<const char*>(settingsBytes), sizeof settingsBytes};\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_settings_resource <table> <output.cpp>\n";
        return 2;
    }
    std::ifstream table(argv[1]);
    if (!table) {
        fail(argv[1], "cannot read");
    }
    const std::string source = byteArraySource(encodeTable(table, argv[1]));
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << source;
    if (!output.flush()) {
        fail(argv[2], "cannot write");
    }
    return 0;
}
