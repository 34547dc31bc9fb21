/*
 * QVERSION: the version record every component hands out.
 *
 * The three texts are static and live as long as the library is loaded; the host never frees them.
 */
#ifndef PORTIVA_VERSION_H
#define PORTIVA_VERSION_H

#include <stdint.h>

typedef struct {
  int32_t lCodebase; /* the four parts of the version number */
  int32_t lMajor;
  int32_t lMinor;
  int32_t lBuild;
  const char* pcVersion;   /* names the component and its version */
  const char* pcBuildDate; /* mm/dd/yyyy */
  const char* pcNotice;
} QVERSION;

#endif /* PORTIVA_VERSION_H */
