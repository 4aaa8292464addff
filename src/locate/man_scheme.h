/* The "man" scheme of the web view: man:ls(1) addresses rendered from the
 * page's source on demand, answered off the main loop. */
#ifndef HINTOR_LOCATE_MAN_SCHEME_H
#define HINTOR_LOCATE_MAN_SCHEME_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the scheme on WebKit's default web context, as a local, secure
 * scheme (pages of the network cannot link to it); its pages carry a
 * content policy that runs no script and fetches nothing. Pages asked for by name are probed for in
 * the manual probe list of the path table. Call once at start; later calls
 * do nothing. */
void man_scheme_register(void);

/* Starts loading the page of uri, a man: address, at once, before any web
 * view asks for it: the first request for the same address is answered
 * with what this load makes, which may be there by then. One address is
 * kept; a later call replaces it. Addresses of other schemes do nothing. */
void man_scheme_prefetch(const char *uri);
/* Lets go of the address kept by man_scheme_prefetch: no later request is
 * answered with it. A request already waiting for it is still answered. */
void man_scheme_prefetch_forget(void);
/* 1 once the page kept by man_scheme_prefetch is loaded and waits to be
 * asked for; 0 before, and when none is kept. */
int man_scheme_prefetch_loaded(void);

#ifdef __cplusplus
}
#endif

#endif
