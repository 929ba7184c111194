#pragma once

#include <functional>

namespace httplib {
class Server;
}

namespace Doubles {

// Binds `server` to 127.0.0.1 on a port that no earlier double of this process was given,
// and returns it. What the HTTP layer and the routines learn about an address lasts as long
// as the process (pooled connections, the text a journal last accepted), so a double handed
// the port of an earlier test's double would meet what that test left behind: a test that
// passes alone could fail after another. The ports are taken below the kernel's ephemeral
// range, so they never collide with a client socket, nor with `refusingPort()`; one that
// another process holds is skipped.
int bindFreshPort(httplib::Server &server);
// The same for a listener of another kind: `bind` tries one port and says whether it took it.
int bindFreshPort(const std::function<bool(int port)> &bind);

} // namespace Doubles
