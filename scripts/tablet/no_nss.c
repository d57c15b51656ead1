/* Stand-ins, in the tablet's static executables, for the C library functions
 * that resolve names or load shared objects at run time: getaddrinfo and
 * friends go through NSS, which loads modules of the C library the program
 * was built with, and the tablet's older C library cannot provide them.
 *
 * The program never calls these: names are resolved by c-ares against the
 * configured servers, and OpenSSL's configuration and engine loading are not
 * used. They are referenced by library code that is linked all the same
 * (OpenSSL's BIO address helpers, c-ares's service-name lookups), and the
 * link is made with -Wl,--wrap=NAME for each (static.cmake), so those
 * references land here and fail cleanly instead of pulling in NSS. */
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <stddef.h>
#include <sys/socket.h>

int __wrap_getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                       struct addrinfo** res) {
  (void)node;
  (void)service;
  (void)hints;
  *res = NULL;
  return EAI_FAIL;
}

/* Only ever handed lists that __wrap_getaddrinfo made, and it makes none.
 * Wrapped because the C library's own copy lives beside its getaddrinfo and
 * would bring NSS along. */
void __wrap_freeaddrinfo(struct addrinfo* ai) { (void)ai; }

int __wrap_getnameinfo(const struct sockaddr* sa, socklen_t salen, char* host, socklen_t hostlen, char* serv,
                       socklen_t servlen, int flags) {
  (void)sa;
  (void)salen;
  (void)host;
  (void)hostlen;
  (void)serv;
  (void)servlen;
  (void)flags;
  return EAI_FAIL;
}

struct hostent* __wrap_gethostbyname(const char* name) {
  (void)name;
  h_errno = NO_RECOVERY;
  return NULL;
}

struct servent* __wrap_getservbyname(const char* name, const char* proto) {
  (void)name;
  (void)proto;
  return NULL;
}

int __wrap_getservbyname_r(const char* name, const char* proto, struct servent* result_buf, char* buf, size_t buflen,
                           struct servent** result) {
  (void)name;
  (void)proto;
  (void)result_buf;
  (void)buf;
  (void)buflen;
  *result = NULL;
  return ENOENT;
}

int __wrap_getservbyport_r(int port, const char* proto, struct servent* result_buf, char* buf, size_t buflen,
                           struct servent** result) {
  (void)port;
  (void)proto;
  (void)result_buf;
  (void)buf;
  (void)buflen;
  *result = NULL;
  return ENOENT;
}

void* __wrap_dlopen(const char* file, int mode) {
  (void)file;
  (void)mode;
  return NULL;
}
