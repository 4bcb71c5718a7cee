// Name resolution: IPv4 only; "localhost" never reaches the resolver.
#include "Files/Base/Console.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Platform/MemoryManager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

namespace
{
// Turns a host name or dotted IPv4 text into an address, handed back as an allocated block, a
// filled struct or text. All three ways go through Network_ResolveHost, which tries the text as a
// numeric address before it asks the resolver. A failure there stores its code in g_lastError, and
// a later success does not clear it, so Network_LastError is of use only after a failed call.
std::atomic<int> g_lastError{0};

// Fills `address` from the resolver; 0 or its error code.
int AskResolver(const char* text, sockaddr_in* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    const int error = getaddrinfo(text, nullptr, &hints, &results);
    if (error != 0)
        return error;
    // This stays the result when the list has no complete IPv4 entry; otherwise the first such
    // entry wins.
    int result = EAI_NONAME;
    for (const addrinfo* each = results; each != nullptr; each = each->ai_next)
    {
        if (each->ai_family != AF_INET || each->ai_addr == nullptr || each->ai_addrlen < sizeof(sockaddr_in))
            continue;
        address->sin_addr = reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr;
        result = 0;
        break;
    }
    freeaddrinfo(results);
    return result;
}
} // namespace

// The caller owns the returned block and frees it with MemoryManager_Free. Its port is still 0.
sockaddr_in* Network_ResolveHost(const char* text)
{
    if (text == nullptr)
    {
        g_lastError.store(EAI_NONAME);
        return nullptr;
    }
    if (std::strcmp(text, "localhost") == 0)
        text = "127.0.0.1";
    auto* address = static_cast<sockaddr_in*>(MemoryManager_Alloc(sizeof(sockaddr_in), __FILE__, __LINE__, true));
    if (address == nullptr)
    {
        g_lastError.store(EAI_MEMORY);
        return nullptr;
    }
    std::memset(address, 0, sizeof(*address));
    address->sin_family = AF_INET;
    if (inet_pton(AF_INET, text, &address->sin_addr) == 1)
        return address;
    const int error = AskResolver(text, address);
    if (error == 0)
        return address;
    g_pConsole->Output("getaddrinfo(%s) (ipv4) - failed with error %d\n", text, error);
    MemoryManager_Free(address);
    g_lastError.store(error);
    return nullptr;
}

// On failure `address` is left untouched. On success the whole struct is overwritten, with the
// port in network byte order.
bool Network_ResolveAddress(const char* host, int port, sockaddr_in* address)
{
    sockaddr_in* resolved = Network_ResolveHost(host);
    if (resolved == nullptr)
        return false;
    *address = *resolved;
    MemoryManager_Free(resolved);
    address->sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

// The caller frees the returned text with MemoryManager_Free.
char* Network_ResolveToText(const char* text)
{
    sockaddr_in* address = Network_ResolveHost(text);
    if (address == nullptr)
        return nullptr;
    char dotted[kSocketAddressTextSize] = {};
    Network_AddressText(*address, dotted);
    MemoryManager_Free(address);
    const size_t size = std::strlen(dotted) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy != nullptr)
        std::memcpy(copy, dotted, size);
    return copy;
}

int Network_LastError()
{
    return g_lastError.load();
}
