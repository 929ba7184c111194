/*
 * Runs one gumbo parse with an allocator that puts a Block header before each piece of memory and
 * links it into a circular list, which the destructor walks to free whatever is left.
 */
#include "sdk/WebSubmit/convert/GumboParse.h"

#include <cstdlib>

namespace Harbek::WebSubmit {

GumboParse::GumboParse(const GumboOptions &options, std::string_view bytes)
    : m_options(options)
{
    // These must be set before the parse, whose first allocation already reaches m_live through
    // userdata.
    m_options.allocator = &GumboParse::allocate;
    m_options.deallocator = &GumboParse::deallocate;
    m_options.userdata = this;
    m_output = gumbo_parse_with_options(&m_options, bytes.data(), bytes.size());
}

GumboParse::~GumboParse()
{
    // No gumbo_destroy_output: it walks the tree recursively.
    for (Block *b = m_live.next; b != &m_live;) {
        Block *next = b->next;
        std::free(b);
        b = next;
    }
}

void *GumboParse::allocate(void *userdata, size_t size)
{
    auto *b = static_cast<Block *>(std::malloc(sizeof(Block) + size));
    if (!b)
        return nullptr;
    Block &live = static_cast<GumboParse *>(userdata)->m_live;
    b->prev = &live;
    b->next = live.next;
    live.next->prev = b;
    live.next = b;
    // The caller gets the memory just past the header; deallocate() steps back by one Block to
    // find it again.
    return b + 1;
}

void GumboParse::deallocate(void *, void *pointer)
{
    if (!pointer)
        return;
    Block *b = static_cast<Block *>(pointer) - 1;
    b->prev->next = b->next;
    b->next->prev = b->prev;
    std::free(b);
}

} // namespace Harbek::WebSubmit
