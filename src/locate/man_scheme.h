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

#ifdef __cplusplus
}
#endif

#endif
