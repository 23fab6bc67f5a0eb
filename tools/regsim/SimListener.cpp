/*
 * Opens a listening TCP socket on the loopback address and runs a loop that accepts its
 * connections. Each connection is served in turn on the calling thread, so a second client waits
 * until the first one's Serve returns. The loop ends once Stopping is set and the wake descriptor
 * is written.
 */
#include "SimListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace regsim {

int ListenOnLoopback(uint16_t Port, uint16_t& Bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With Port 0 the system picks the port, and getsockname reads it back into Bound. Any failure
    // closes the socket.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    Bound = ntohs(address.sin_port);
    return fd;
}

void AcceptLoop(int ListenFd, int WakeFd, const std::atomic<bool>& Stopping, const std::function<void(int)>& Serve) {
    while (!Stopping.load()) {
        pollfd fds[2] = {{ListenFd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
        // There is no timeout: only a connection or a write to WakeFd ends the wait, and Stopping
        // is checked right after.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (Stopping.load())
            break;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                Serve(client);
        }
    }
}

} // namespace regsim
