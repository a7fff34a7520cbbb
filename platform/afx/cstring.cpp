/*
 * Keeps the text in a vector that ends with a zero byte, with length_ counting the characters
 * before it. GetBuffer may make the vector longer than the text, and ReleaseBuffer brings the two
 * back in step.
 */
#include <algorithm>
#include <cstring>

#include "afx.h"

CString::CString() : chars_(1, '\0') {}

CString::CString(LPCTSTR text) { assign(text ? text : "", text ? std::strlen(text) : 0); }

CString::CString(const std::string& text) { assign(text.data(), text.size()); }

void CString::assign(const char* text, std::size_t length) {
  chars_.assign(text, text + length);
  chars_.push_back('\0');
  length_ = int(length);
}

// GetBuffer(10) on "ab" makes 11 bytes and leaves length_ at 2. The pointer holds until the vector
// is next resized.
LPTSTR CString::GetBuffer(int nMinBufLength) {
  const std::size_t room = std::size_t(std::max(nMinBufLength, length_)) + 1;
  if (chars_.size() < room) chars_.resize(room, '\0');
  return chars_.data();
}

void CString::ReleaseBuffer(int nNewLength) {
  const std::size_t room = chars_.size() - 1;
  // A negative length means up to the first zero byte; a given one is capped at the room
  // available.
  const std::size_t length = nNewLength < 0 ? strnlen(chars_.data(), room) : std::min(std::size_t(nNewLength), room);
  chars_.resize(length + 1);
  chars_[length] = '\0';
  length_ = int(length);
}

CString& CString::operator+=(LPCTSTR text) {
  if (text) {
    const std::size_t added = std::strlen(text);
    // Drops the terminator and any spare room from GetBuffer, so the new text follows directly.
    chars_.resize(std::size_t(length_));
    chars_.insert(chars_.end(), text, text + added);
    chars_.push_back('\0');
    length_ += int(added);
  }
  return *this;
}

bool operator==(const CString& a, LPCTSTR b) { return std::strcmp(a, b ? b : "") == 0; }
