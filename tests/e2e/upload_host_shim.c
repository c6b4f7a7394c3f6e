/* Preloaded into the program in the upload end-to-end run: a lookup of the
 * build's upload host name finds the stand-in website on loopback instead,
 * whatever host and port the build names; every other lookup is untouched.
 *   ZELVANI_E2E_HOST  the host name as the program looks it up
 *   ZELVANI_E2E_PORT  the stand-in website's port */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res)
{
    static getaddrinfo_fn real;
    if (!real) real = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    const char* host = getenv("ZELVANI_E2E_HOST");
    const char* port = getenv("ZELVANI_E2E_PORT");
    if (node && host && port && strcmp(node, host) == 0) return real("127.0.0.1", port, hints, res);
    return real(node, service, hints, res);
}
