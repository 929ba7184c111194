#pragma once

#include <gumbo.h>

#include <string_view>
#include <unordered_set>

namespace Harbek::WebSubmit {

// One gumbo parse whose memory is owned here. gumbo frees its tree by recursing once per
// level, so a body nested a few hundred thousand deep (a megabyte of "<span>") would run
// the thread out of stack on the way out; every allocation of the parse is tracked instead
// and released in one flat sweep.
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

    std::unordered_set<void *> m_live;
    GumboOptions m_options;
    GumboOutput *m_output = nullptr;
};

} // namespace Harbek::WebSubmit
