/* The least that the host's exchange can cost: a C program that reads the same frames, makes the
 * same interface requests of the kernel and writes the same replies, built by hand with no JSON
 * library. It knows the page's requests in advance and looks at nothing in them but the type and
 * the query id; it keeps no objects beyond the next id. The benchmark measures the host against
 * it. */
#include <arpa/inet.h>
#include <net/if.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

/* Grows to the largest request so far and is reused, so a steady session stops allocating. */
static char* request;
static size_t requestRoom;
/* Bytes 0 to 3 are reserved for the length prefix and the text starts at offset 4, so prefix and
   text leave in one write. replyLength counts the text alone. */
static char* reply;
static size_t replyRoom;
static size_t replyLength;

/* Loops because a pipe may deliver fewer bytes than asked. Returns 0 on an error or when the input
   ends, even in the middle of a frame. */
static int readAll(void* buffer, size_t size) {
  char* bytes = buffer;
  while (size > 0) {
    ssize_t got = read(0, bytes, size);
    if (got <= 0) return 0;
    bytes += got;
    size -= (size_t)got;
  }
  return 1;
}

static void append(const char* text, size_t length) {
  /* The extra 4 is the prefix. Doubling keeps reallocations rare: 100 bytes added to an empty
     reply make room for 208. */
  if (replyLength + length + 4 > replyRoom) {
    replyRoom = (replyLength + length + 4) * 2;
    reply = realloc(reply, replyRoom);
  }
  memcpy(reply + 4 + replyLength, text, length);
  replyLength += length;
}

static void appendText(const char* text) { append(text, strlen(text)); }

static void sendReply(void) {
  uint32_t length = (uint32_t)replyLength;
  memcpy(reply, &length, 4);
  size_t left = replyLength + 4;
  const char* at = reply;
  while (left > 0) {
    ssize_t put = write(1, at, left);
    if (put <= 0) exit(1);
    at += put;
    left -= (size_t)put;
  }
  /* The next reply starts over in the same buffer. */
  replyLength = 0;
}

/* The integer after "name": in the request, or -1. */
static long member(const char* name) {
  char key[32];
  snprintf(key, sizeof key, "\"%s\":", name);
  /* Takes the first match anywhere in the text. The opening quote in the key keeps a longer name
     that merely ends in this one from matching. */
  const char* at = strstr(request, key);
  return at ? strtol(at + strlen(key), NULL, 10) : -1;
}

/* The root takes 0 when it is created first, so the adapters of the first list start at 1. */
static unsigned long nextId;

static void listAdapters(long queryId, long rootId) {
  char text[512];
  snprintf(text, sizeof text,
           "{\"cls_id\":%ld,\"method\":\"getNetworkAdapters\",\"params\":null,"
           "\"properties\":{},\"query_id\":%ld,\"retVal\":[",
           rootId, queryId);
  appendText(text);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  size_t room = 1024 / sizeof(struct ifreq);
  struct ifreq* entries = NULL;
  struct ifconf list;
  for (;;) {
    entries = realloc(entries, room * sizeof *entries);
    list.ifc_len = (int)(room * sizeof *entries);
    list.ifc_req = entries;
    if (ioctl(fd, SIOCGIFCONF, &list) == -1) exit(1);
    /* A full buffer may hide further entries, so a result counts only if at least one slot stayed
       free. With 40-byte entries the room starts at 25; 25 entries found means asking again with
       50. */
    if ((size_t)list.ifc_len / sizeof *entries < room) break;
    room *= 2;
  }
  size_t count = (size_t)list.ifc_len / sizeof *entries;
  int first = 1;
  for (size_t i = 0; i < count; ++i) {
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    memcpy(ifr.ifr_name, entries[i].ifr_name, IFNAMSIZ);
    /* Flags and hardware address share a union in ifreq, so the flags are tested before the next
       request overwrites them. */
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) == -1 || (ifr.ifr_flags & IFF_LOOPBACK)) continue;
    if (ioctl(fd, SIOCGIFHWADDR, &ifr) == -1) continue;
    unsigned char* mac = (unsigned char*)ifr.ifr_hwaddr.sa_data;
    /* Six pairs of digits, five colons and the closing zero make 18. */
    char macText[18];
    snprintf(macText, sizeof macText, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
             mac[3], mac[4], mac[5]);
    /* inet_ntoa returns a static buffer that its next call overwrites, so the text is used within
       this pass. */
    const char* ip = inet_ntoa(((struct sockaddr_in*)&entries[i].ifr_addr)->sin_addr);
    /* The precision IFNAMSIZ bounds the name even if it fills its field without a closing zero. */
    snprintf(text, sizeof text,
             "%s{\"cls_id\":%lu,\"cls_name\":\"NetworkAdapter\",\"methods\":[],\"properties\":{"
             "\"AdapterName\":\"%.*s\",\"CurrentAdapter\":null,\"IPAddress\":\"%s\","
             "\"MACAddress\":\"%s\"},\"writable_properties\":[]}",
             first ? "" : ",", nextId++, IFNAMSIZ, entries[i].ifr_name, ip, macText);
    appendText(text);
    /* Cleared only after an entry is written, so skipped interfaces leave no stray comma. */
    first = 0;
  }
  close(fd);
  free(entries);
  appendText("],\"type\":3,\"writable_properties\":[]}");
  sendReply();
}

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) return 1;
  for (;;) {
    uint32_t length;
    if (!readAll(&length, 4)) return 0;
    if ((size_t)length + 1 > requestRoom) {
      requestRoom = (size_t)length + 1;
      request = realloc(request, requestRoom);
    }
    if (!readAll(request, length)) return 0;
    /* strstr and strtol need a terminated string; the room includes one byte for this. */
    request[length] = 0;
    char text[256];
    switch (member("type")) {
      case 0:
        appendText("{\"environment\":{},\"retVal\":true,\"type\":1}");
        sendReply();
        break;
      case 4:
        snprintf(text, sizeof text,
                 "{\"cls_id\":%lu,\"cls_name\":\"RootScriptableObject\",\"methods\":["
                 "\"getNetworkAdapters\"],\"properties\":{},\"query_id\":%ld,\"type\":5,"
                 "\"writable_properties\":[]}",
                 nextId++, member("query_id"));
        appendText(text);
        sendReply();
        break;
      case 2:
        listAdapters(member("query_id"), member("cls_id"));
        break;
      case 12:
        return 0;
      /* Other types are read and dropped without a reply. */
      default:
        break;
    }
  }
}
