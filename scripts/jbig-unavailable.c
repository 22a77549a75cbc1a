/* Stands in for JBIG-KIT (libjbig) in the release build, which links
 * Debian's static libtiff into the programs: JBIG-KIT is under the GNU GPL,
 * the programs under the Apache License, and a library linked in is shipped
 * inside them. libtiff's JBIG codec then reports every JBIG-compressed strip
 * as undecodable, so such a TIFF (a bilevel fax scan, never a photograph) is
 * refused like any other file that cannot be decoded. The programs write PNG
 * only, so the encoder is never reached.
 *
 * The declarations are JBIG-KIT's (jbig.h), with the state records left
 * opaque: libtiff only passes their addresses through.
 */
#include <stddef.h>
#include <stdlib.h>

struct jbg_dec_state;
struct jbg_enc_state;

enum { jbig_error_unsupported = 7 << 4 }; /* JBG_EIMPL */

void jbg_dec_init(struct jbg_dec_state *s) { (void)s; }

int jbg_dec_in(struct jbg_dec_state *s, unsigned char *data, size_t len, size_t *cnt) {
  (void)s;
  (void)data;
  (void)len;
  if (cnt) *cnt = 0;
  return jbig_error_unsupported;
}

int jbg_newlen(unsigned char *bie, size_t len) {
  (void)bie;
  (void)len;
  return 0;
}

unsigned long jbg_dec_getsize(const struct jbg_dec_state *s) {
  (void)s;
  return 0;
}

unsigned char *jbg_dec_getimage(const struct jbg_dec_state *s, int plane) {
  (void)s;
  (void)plane;
  return NULL;
}

void jbg_dec_free(struct jbg_dec_state *s) { (void)s; }

const char *jbg_strerror(int errnum) {
  (void)errnum;
  return "JBIG compression is not supported";
}

void jbg_enc_init(struct jbg_enc_state *s, unsigned long x, unsigned long y, int planes, unsigned char **p,
                  void (*data_out)(unsigned char *start, size_t len, void *file), void *file) {
  (void)s;
  (void)x;
  (void)y;
  (void)planes;
  (void)p;
  (void)data_out;
  (void)file;
  abort();
}

void jbg_enc_out(struct jbg_enc_state *s) {
  (void)s;
  abort();
}

void jbg_enc_free(struct jbg_enc_state *s) {
  (void)s;
  abort();
}
