// The one place that writes into memory the application owns: string
// buffers, data buffers, and the length/indicator words beside them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace Simba {
namespace ODBC {

class AppBuffer {
public:
    // Copies a fixed-size value; a null destination is skipped.
    static void Fixed(void* dst, const void* src, size_t n)
    {
        if (dst && n) std::memcpy(dst, src, n);
    }

    template<class T> static void Value(void* dst, T v) { Fixed(dst, &v, sizeof v); }

    // Stores a length into a length or indicator word of any width; a length
    // the word cannot hold becomes the largest it can.
    template<class T> static void Length(T* dst, SQLLEN v)
    {
        if (!dst) return;
        if (sizeof(T) < sizeof(SQLLEN) && v > static_cast<SQLLEN>(std::numeric_limits<T>::max()))
            v = static_cast<SQLLEN>(std::numeric_limits<T>::max());
        *dst = static_cast<T>(v);
    }

    // Writes UTF-8 text NUL-terminated into a buffer of capBytes bytes, or
    // UTF-16 when wide. Never splits a character. Returns true when the
    // text did not fit. totalBytes gets the full length in bytes (without
    // the terminator).
    static bool String(const std::string& utf8, bool wide, void* buf, SQLLEN capBytes, SQLLEN* totalBytes);

    // Writes a text cell whole with its terminator into buf, which holds
    // size + 1 bytes, checking as it copies whether the text is UTF-8. When
    // it is not, returns false having written some of its bytes at their
    // places and no terminator: its mended text, never shorter, is written
    // over them.
    static bool Utf8Text(const char* text, size_t size, void* buf);

    // One piece of a long value (SQLGetData, bound columns): writes text
    // from offset (bytes for narrow, code units for wide) into buf with a
    // terminator, as many units as fit: a piece may end inside a character,
    // the application joins the pieces. Returns the number of units
    // consumed (0 when the buffer holds only the terminator).
    static size_t TextPiece(const char* text, size_t size, size_t offset, void* buf, SQLLEN capBytes);
    static size_t WTextPiece(const char16_t* text, size_t size, size_t offset, void* buf, SQLLEN capBytes);
    // The same for ASCII text written as UTF-16, a unit per byte.
    static size_t AsciiWTextPiece(const char* text, size_t size, size_t offset, void* buf, SQLLEN capBytes);
    static size_t BinaryPiece(const char* bytes, size_t size, size_t offset, void* buf, SQLLEN capBytes);
    static size_t TextPiece(const std::string& text, size_t offset, void* buf, SQLLEN capBytes)
    {
        return TextPiece(text.data(), text.size(), offset, buf, capBytes);
    }
    static size_t WTextPiece(const std::u16string& text, size_t offset, void* buf, SQLLEN capBytes)
    {
        return WTextPiece(text.data(), text.size(), offset, buf, capBytes);
    }
    static size_t BinaryPiece(const std::string& bytes, size_t offset, void* buf, SQLLEN capBytes)
    {
        return BinaryPiece(bytes.data(), bytes.size(), offset, buf, capBytes);
    }
};

}  // namespace ODBC
}  // namespace Simba
