/*
 * Linkage of the exported interface.
 *
 * Every function a Portiva header declares has C linkage and default visibility; everything else in
 * libquorvel_portiva.so is hidden. Hosts include the component headers, never this one alone.
 */
#ifndef PORTIVA_EXPORT_H
#define PORTIVA_EXPORT_H

#if defined(__GNUC__)
#define PORTIVA_API __attribute__((visibility("default")))
#else
#define PORTIVA_API
#endif

#ifdef __cplusplus
#define PORTIVA_BEGIN_DECLS extern "C" {
#define PORTIVA_END_DECLS }
#else
#define PORTIVA_BEGIN_DECLS
#define PORTIVA_END_DECLS
#endif

#endif /* PORTIVA_EXPORT_H */
