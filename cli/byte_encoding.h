// How the console program's text reaches a file or pipe (a console always gets it as Unicode).
#pragma once

namespace cli {

enum class ByteEncoding {
    Ansi,  // the system's ANSI code page, as other programs' redirected output; '?' for what it lacks
    Utf8,  // UTF-8, as a format read by programs (JSON) requires
};

}  // namespace cli
