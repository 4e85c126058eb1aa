#pragma once
// Finds a page's link targets and image sources the way a browser's HTML parser reads the
// markup. Links: <a href> (also inside svg, but not one the tree builder puts in MathML),
// <area href>. Images: <img src>, every candidate of <img srcset> and of <source srcset> inside
// <picture>, <input type=image src>. Besides them, the href of the page's first <base> that has
// one (not one in svg or math, nor in a <template>'s contents, which are no part of the page).
//
// Tags in comments, scripts, styles, titles and text areas do not count; attribute values are
// decoded (character references, quotes, case of names) and the first of two same-named
// attributes wins. What the tree builder leaves out is left out too: elements inside a list box
// (<select>, closed again by the next cell, row or table tag when it stands in a table), a tag
// cut off by the end of the page and everything after it, the body that a <frameset> replaces
// and all that follows it, and svg and math content read by their own rules. Nothing in a
// <template>'s contents is listed, at any depth: they are no part of the page a browser shows.
//
// It reads the page once from start to end. Its state is a handful of flags and counters and
// three stacks: the open tables (a byte per nested table), the open svg and math elements (named
// for the first 512 levels, deeper ones only counted) and the open templates, each with what it
// shuts out of its contents (for the first 512 levels, deeper ones only counted). Every step
// costs the same whatever the depth, so time and memory grow with the size of the page, whatever
// its nesting, its number of attributes or its errors. A page with no text before its first link may be read twice (while a
// <frameset> could still replace the body, nothing is listed; see ScanPageLinks).
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Calls found(isImage, value) for each target and source, in document order; the value is
// UTF-8 as written, not trimmed. data is the page as UTF-8 (see DecodePage). Returns false when
// stop was set before the end.
bool ScanPageLinks(const char* data, std::size_t size, const std::function<void(bool, std::string&&)>& found,
                   const std::atomic<bool>* stop = nullptr);

// The same with a plain callback: sink(context, isImage, value) for each target and source. The
// value is only valid during the call; a value without character references is handed over as
// it stands in data, without a copy. baseHref, when given, receives the href of the page's first
// <base> element that has one (decoded, not trimmed), wherever it stands; it stays empty when
// there is none. The targets are as written: a browser resolves them against that base, even
// those that come before it.
using PageLinkSink = void (*)(void* context, bool isImage, std::string_view value);
bool ScanPageLinks(const char* data, std::size_t size, PageLinkSink sink, void* context,
                   const std::atomic<bool>* stop = nullptr, std::optional<std::string>* baseHref = nullptr);
