/*
 * Parses the binary form stream with a cursor that checks every read against the end.
 * ReadFormStream checks the signature, reads the root's class and name, and applies the root's
 * properties to the form. It then reads the children recursively, turning each into a default
 * button, a new item or the page itself. Malformed data throws a Fault, which is caught and
 * returned as the message, and whatever was applied before it remains.
 */
#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/forms/NVAssistant.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <optional>

// The binary form stream: "TPF0", then one object: class name, object name, properties, a zero
// byte, child objects, a zero byte. Names are a length byte and characters.

namespace {

const std::string FaultPrefix = "Internal error: Invalid assistant resource";

class StreamCursor {
public:
    // The cursor refers to the stream without copying it, so the stream must outlive it.
    explicit StreamCursor(const std::string& stream) : s_(stream) {}

    std::optional<std::uint8_t> byte() {
        if (pos_ >= s_.size()) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(s_[pos_++]);
    }
    std::optional<std::string> bytes(std::size_t count) {
        // Comparing against the remaining size avoids computing pos_ + count, which a huge count
        // could overflow.
        if (count > s_.size() - pos_) {
            return std::nullopt;
        }
        std::string out = s_.substr(pos_, count);
        pos_ += count;
        return out;
    }
    std::optional<std::string> shortString() {
        const auto length = byte();
        // The length byte limits a short string to 255 bytes. A missing length or too few bytes
        // gives nullopt.
        return length ? bytes(*length) : std::nullopt;
    }
    std::optional<std::int64_t> littleSigned(int size) {
        const auto raw = bytes(std::size_t(size));
        if (!raw) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        // Builds the value little-endian, starting from the last byte.
        for (int i = size - 1; i >= 0; --i) {
            value = value << 8 | static_cast<std::uint8_t>((*raw)[std::size_t(i)]);
        }
        const int shift = 32 - 8 * size;
        // The left shift followed by an arithmetic right shift sign-extends. One byte 0xFF gives
        // -1, the bytes 0x34 0x12 give 4660, and size 4 shifts by 0.
        return static_cast<std::int32_t>(value << shift) >> shift;
    }

private:
    const std::string& s_;
    std::size_t pos_ = 4;
};

struct Fault {
    std::string message;
};

// The value as the text the properties take.
std::string valueText(StreamCursor& in) {
    const auto type = in.byte();
    if (!type) {
        throw Fault{FaultPrefix + "."};
    }
    std::optional<std::int64_t> number;
    std::optional<std::string> text;
    // Integers become decimal text, strings are taken as they are, and types 8 and 9 become "0"
    // and "1", which NVBoolValue reads as false and true.
    switch (*type) {
    case 2:
        number = in.littleSigned(1);
        break;
    case 3:
        number = in.littleSigned(2);
        break;
    case 4:
        number = in.littleSigned(4);
        break;
    case 6:
    case 7:
        text = in.shortString();
        break;
    case 8:
        return "0";
    case 9:
        return "1";
    case 12: {
        const auto length = in.bytes(4);
        if (length) {
            // Type 12 carries a four-byte little-endian length before its text.
            text = in.bytes(loadLittle32(reinterpret_cast<const unsigned char*>(length->data())));
        }
        break;
    }
    default:
        // An unknown type code is reported in hex in the message.
        throw Fault{FaultPrefix + " (" + CardToHexFill(*type, 0, '0') + ")."};
    }
    if (number) {
        return std::to_string(*number);
    }
    if (text) {
        return *text;
    }
    // Reached when a known type's data was cut short.
    throw Fault{FaultPrefix + "."};
}

std::string nameOf(StreamCursor& in) {
    const auto name = in.shortString();
    if (!name) {
        throw Fault{FaultPrefix + "."};
    }
    return *name;
}

// Reads properties up to their closing zero byte; each is applied as soon as it is read.
template <typename Apply> void readProperties(StreamCursor& in, Apply apply) {
    for (;;) {
        const std::string name = nameOf(in);
        // A zero length byte ends the list.
        if (name.empty()) {
            return;
        }
        // setProperty's result is ignored, so an unknown property is read and skipped without a
        // fault.
        apply(name, valueText(in));
    }
}

std::unique_ptr<NVItem> newItem(NVForm& form, const std::string& cls, const std::string& name) {
    if (cls == "TNVButton") {
        return std::make_unique<NVButton>(form, name);
    }
    if (cls == "TNVLabel") {
        return std::make_unique<NVLabel>(form, name);
    }
    if (cls == "TNVEdit") {
        return std::make_unique<NVEdit>(form, name);
    }
    if (cls == "TNVCheckBox") {
        return std::make_unique<NVCheckBox>(form, name);
    }
    if (cls == "TNVImage") {
        return std::make_unique<NVImage>(form, name);
    }
    // An unknown class gives no item, and its properties then go to the page.
    return nullptr;
}

// The object a child stands for: a default button, a new item, or the page itself.
NVItem* targetOf(NVForm& form, std::string cls, std::string name) {
    if (!cls.empty()) {
        // Only the first character is forced to 'T', so "XNVEdit" is treated as "TNVEdit".
        cls[0] = 'T';
    }
    if (name == "AbortBtn") {
        // "AbortBtn" configures the cancel button.
        name = "CancelBtn";
    }
    if (cls == "TNVButton") {
        // A button named like a default button reconfigures that button instead of adding a second
        // one.
        for (int i = 0; i < 3; ++i) {
            if (form.item(i).name() == name) {
                return &form.item(i);
            }
        }
    }
    std::unique_ptr<NVItem> item = newItem(form, cls, name);
    return item ? form.addItem(std::move(item)) : nullptr;
}

// Pages are flat; a deeper nesting is no page of ours.
constexpr int MaxDepth = 8;

void readChildren(StreamCursor& in, NVForm& form, int depth) {
    // Root children are read at depth 1, and anything nested deeper than 8 levels faults. Items at
    // every depth are added to the same flat page.
    if (depth > MaxDepth) {
        throw Fault{FaultPrefix + "."};
    }
    for (;;) {
        const std::string cls = nameOf(in);
        if (cls.empty()) {
            return;
        }
        NVItem* target = targetOf(form, cls, nameOf(in));
        readProperties(in, [&](const std::string& name, const std::string& value) {
            if (target) {
                target->setProperty(name, value);
            } else {
                form.setProperty(name, value);
            }
        });
        readChildren(in, form, depth + 1);
    }
}

} // namespace

std::string ReadFormStream(const std::string& stream, NVForm& form) {
    // A stream shorter than four bytes or without the signature compares unequal and gives no
    // error, and the form keeps only its three buttons.
    if (stream.compare(0, 4, "TPF0") != 0) {
        return {};
    }
    StreamCursor in(stream);
    try {
        // The root's class name is read and discarded.
        nameOf(in);
        const std::string rootName = nameOf(in);
        // A name given by the caller wins, and the root's name only fills an empty one.
        if (form.name().empty()) {
            form.setName(rootName);
        }
        readProperties(in, [&](const std::string& name, const std::string& value) {
            form.setProperty(name, value);
        });
        readChildren(in, form, 1);
    } catch (const Fault& fault) {
        return fault.message;
    }
    return {};
}
