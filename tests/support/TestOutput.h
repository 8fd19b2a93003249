#pragma once

#if defined (_WIN32)
 #include <fcntl.h>
 #include <io.h>
 #include <cstdio>
#endif

namespace zelmo
{
    /** On Windows, plain "\n" line ends on stdout, which CTest's test discovery reads on the Linux side. */
    inline void usePlainLineEnds()
    {
       #if defined (_WIN32)
        _setmode (_fileno (stdout), _O_BINARY);
       #endif
    }
}
