#pragma once

#include <initializer_list>
#include <string>

// Builds assistant form streams in their binary format, field by field.
struct FormStream {
    std::string bytes = "TPF0";

    FormStream& name(const std::string& n) {
        bytes += static_cast<char>(n.size());
        bytes += n;
        return *this;
    }
    FormStream& object(const std::string& cls, const std::string& objectName) {
        return name(cls).name(objectName);
    }
    FormStream& raw(std::initializer_list<int> values) {
        for (const int v : values) {
            bytes += static_cast<char>(v);
        }
        return *this;
    }
    // A string (type 6) or identifier (type 7) property.
    FormStream& str(const std::string& property, const std::string& value, int type = 6) {
        name(property).raw({type});
        return name(value);
    }
    FormStream& flag(const std::string& property, bool value) {
        return name(property).raw({value ? 9 : 8});
    }
    FormStream& end() { return raw({0}); }
};
