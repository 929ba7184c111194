#pragma once

#include <stop_token>

namespace Harbek::Helper {

// The stop request of the job the current thread works for. The send job installs its
// thread's stop token for the length of a post; the HTTP layer and the waits read it, so a
// stop of the job reaches a transfer in progress without every call passing a token along.
class Cancellation final
{
public:
    // The token installed on this thread; a token that can never be stopped when none is.
    static std::stop_token current();
    static bool stopRequested() { return current().stop_requested(); }

    // Installs `token` on this thread for the scope's lifetime (scopes nest).
    class Scope final
    {
    public:
        explicit Scope(std::stop_token token);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::stop_token m_previous;
    };
};

// Raised by an operation that gave up because the job was stopped: the post is abandoned,
// neither recorded nor counted.
class Cancelled final : public std::exception
{
public:
    const char *what() const noexcept override { return "operation cancelled: the send job was stopped"; }
};

} // namespace Harbek::Helper
