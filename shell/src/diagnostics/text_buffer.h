#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirtolex_console::diagnostics {

// Text formatted into memory reserved beforehand. Appends past the end are counted but not
// stored, so one pass tells how much room a text needs. Allocates nothing and takes no lock:
// safe inside a signal handler.
class TextBuffer {
  public:
    TextBuffer(char* storage, std::size_t capacity) : storage_(storage), capacity_(capacity) {}

    TextBuffer& text(std::string_view part);
    TextBuffer& character(char c);
    // A JSON string literal, quotes included; malformed UTF-8 comes out as U+FFFD.
    TextBuffer& json_string(std::string_view part);
    TextBuffer& decimal(std::uint64_t value, int min_digits = 1);
    // "0x" and `digits` lower-case hexadecimal digits.
    TextBuffer& hexadecimal(std::uint64_t value, int digits);

    void clear() { length_ = 0; }
    std::size_t length() const { return length_; }
    bool overflowed() const { return length_ > capacity_; }
    // What was stored; the whole text unless the buffer overflowed.
    std::string_view view() const { return {storage_, length_ < capacity_ ? length_ : capacity_}; }

  private:
    char* storage_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace mirtolex_console::diagnostics
