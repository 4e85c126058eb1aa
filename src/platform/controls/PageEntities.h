#pragma once
// Named character references (such as "amp;" or "eacute") as a page's attribute values use them.
#include <cstddef>

struct PageEntity
{
    const char* name;   // without the leading "&"; with the ";" where the name has one
    const char* text;   // UTF-8
};

// Narrows the table letter by letter as a reference's name is read, so that finding the longest
// name costs a few comparisons per letter however the text goes on.
class PageEntityWalk
{
public:
    PageEntityWalk();
    // Takes the next letter; false when no name begins with the letters taken so far.
    bool next(char c);
    // The reference whose name is exactly the letters taken so far, or nullptr.
    const PageEntity* match() const;

private:
    const PageEntity* m_lo;
    const PageEntity* m_hi;
    std::size_t m_depth = 0;
};
