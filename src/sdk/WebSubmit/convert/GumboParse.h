#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string_view>

namespace Harbek::WebSubmit {

// One gumbo parse whose memory is owned here. gumbo frees its tree by recursing once per
// level, so a body nested a few hundred thousand deep (a megabyte of "<span>") would run
// the thread out of stack on the way out; every allocation of the parse is tracked instead
// and released in one flat sweep. Not movable: the list's ends point at the object.
class GumboParse final
{
public:
    // `options` is copied; its allocator, deallocator and userdata are replaced.
    GumboParse(const GumboOptions &options, std::string_view bytes);
    ~GumboParse();
    GumboParse(const GumboParse &) = delete;
    GumboParse &operator=(const GumboParse &) = delete;

    // The parse's output; null when gumbo gave none.
    const GumboOutput *output() const { return m_output; }

private:
    static void *allocate(void *userdata, size_t size);
    static void deallocate(void *userdata, void *pointer);

    // Every live allocation carries this header, linked into one list: tracking costs two
    // pointer writes, and the sweep at the end is one walk.
    struct alignas(std::max_align_t) Block
    {
        Block *prev;
        Block *next;
    };
    Block m_live { &m_live, &m_live };
    GumboOptions m_options;
    GumboOutput *m_output = nullptr;
};

} // namespace Harbek::WebSubmit
