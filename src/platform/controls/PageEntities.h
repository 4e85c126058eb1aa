#pragma once
// Named character references (such as "amp;" or "eacute") as a page's attribute values use them.
#include <cstddef>

struct PageEntity
{
    const char* name;   // without the leading "&"; with the ";" where the name has one
    const char* text;   // UTF-8
};

// The longest name a reference can have.
constexpr std::size_t kMaxPageEntityName = 32;

// The reference whose name is exactly these bytes, or nullptr.
const PageEntity* FindPageEntity(const char* name, std::size_t length);
