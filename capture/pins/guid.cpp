/*
 * Prints a Guid in braces, with data4 split after its second byte.
 */
#include "capture/pins/guid.h"

#include <cstdio>

namespace satlyx::pins {

std::string FormatGuid(const Guid& guid)
{
    // Two braces, 32 digits and four hyphens make 38 characters; the terminating zero fits too.
    char text[40];
    const auto& d = guid.data4;
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), unsigned{guid.data2}, unsigned{guid.data3},
                  unsigned{d[0]}, unsigned{d[1]}, unsigned{d[2]}, unsigned{d[3]}, unsigned{d[4]},
                  unsigned{d[5]}, unsigned{d[6]}, unsigned{d[7]});
    return text;
}

}  // namespace satlyx::pins
