/* The "info" scheme of the web view: info:coreutils/ls%20invocation
 * addresses read from the manual's files on demand, answered off the main
 * loop. */
#ifndef HINTOR_LOCATE_INFO_SCHEME_H
#define HINTOR_LOCATE_INFO_SCHEME_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the scheme on WebKit's default web context, as a secure
 * scheme; its pages carry a content policy that runs no script and fetches
 * nothing. Manuals are looked up in the
 * Info directories of the path table. Call once at start; later calls do
 * nothing. */
void info_scheme_register(void);

#ifdef __cplusplus
}
#endif

#endif
