#include "sdk/WebSubmit/convert/GumboParse.h"

#include <cstdlib>

namespace Harbek::WebSubmit {

GumboParse::GumboParse(const GumboOptions &options, std::string_view bytes)
    : m_options(options)
{
    m_options.allocator = &GumboParse::allocate;
    m_options.deallocator = &GumboParse::deallocate;
    m_options.userdata = this;
    m_output = gumbo_parse_with_options(&m_options, bytes.data(), bytes.size());
}

GumboParse::~GumboParse()
{
    // No gumbo_destroy_output: it walks the tree recursively.
    for (void *pointer : m_live)
        std::free(pointer);
}

void *GumboParse::allocate(void *userdata, size_t size)
{
    void *pointer = std::malloc(size);
    if (pointer)
        static_cast<GumboParse *>(userdata)->m_live.insert(pointer);
    return pointer;
}

void GumboParse::deallocate(void *userdata, void *pointer)
{
    if (!pointer)
        return;
    static_cast<GumboParse *>(userdata)->m_live.erase(pointer);
    std::free(pointer);
}

} // namespace Harbek::WebSubmit
