#pragma once

// Addresses that URL parsers have been known to read apart, with what the
// strict web-address check makes of each: the address it hands on and its
// host, or nothing. Shared by the check's own test and the browser's.

#include <string>
#include <vector>

namespace webaddresscases {

struct WebAddressCase {
    std::string text;
    std::string serialized; // empty: refused
    std::string host;
};

inline const std::vector<WebAddressCase>& cases() {
    static const std::vector<WebAddressCase> all{
        {"https://github.com/tandri/releases/1.dmg", "https://github.com/tandri/releases/1.dmg",
         "github.com"},
        {"HTTPS://GitHub.COM/Tandri/1.dmg", "https://github.com/Tandri/1.dmg", "github.com"},
        {"https://github.com", "https://github.com/", "github.com"},
        {"https://github.com?x=1", "https://github.com/?x=1", "github.com"},
        {"https://github.com/a.dmg?next=%2Fb&c=d;e#top", "https://github.com/a.dmg?next=%2Fb&c=d;e#top",
         "github.com"},
        {"https://github.com/a%20b%C3%A9.dmg", "https://github.com/a%20b%C3%A9.dmg", "github.com"},
        {"http://tandri.app/a.dmg", "http://tandri.app/a.dmg", "tandri.app"},
        // Backslashes: a browser reads one as a slash, ending the host early.
        {"https://evil.example\\@github.com/x.dmg", "", ""},
        {"https://github.com\\.evil.example/x.dmg", "", ""},
        {"https://evil.example\\github.com/x.dmg", "", ""},
        {"https://github.com/x\\..\\..\\y.dmg", "", ""},
        // User names and passwords.
        {"https://github.com@evil.example/x.dmg", "", ""},
        {"https://user:pass@github.com/x.dmg", "", ""},
        {"https://@github.com/x.dmg", "", ""},
        // Tabs, line breaks and spaces, which browsers drop or trim.
        {"https://github.com\t.evil.example/x.dmg", "", ""},
        {"https://git\nhub.com/x.dmg", "", ""},
        {"https://github.com/x\r\n.dmg", "", ""},
        {" https://github.com/x.dmg", "", ""},
        {"https://github.com/x.dmg ", "", ""},
        {"https://github.com/x y.dmg", "", ""},
        {std::string("https://github.com/\0x.dmg", 25), "", ""},
        {"https://github.com/\x7fx.dmg", "", ""},
        // Percent escapes: decoded in hosts, read as dots and slashes in paths.
        {"https://github%2ecom/x.dmg", "", ""},
        {"https://%67ithub.com/x.dmg", "", ""},
        {"https://github.com/%2e%2e/x.dmg", "", ""},
        {"https://github.com/%2E/x.dmg", "", ""},
        {"https://github.com/a%2fb.dmg", "", ""},
        {"https://github.com/a%5Cb.dmg", "", ""},
        {"https://github.com/a%0ab.dmg", "", ""},
        {"https://github.com/a%zz.dmg", "", ""},
        {"https://github.com/a%2", "", ""},
        {"https://github.com/./x.dmg", "", ""},
        {"https://github.com/a/../x.dmg", "", ""},
        // Non-ASCII and IDN look-alikes: a fullwidth letter maps to github.com.
        {"https://\xef\xbd\x87ithub.com/x.dmg", "", ""},
        {"https://g\xd1\x96thub.com/x.dmg", "", ""},
        {"https://github.com/\xc3\xa9.dmg", "", ""},
        {"https://xn--gthub-n2e.com/x.dmg", "https://xn--gthub-n2e.com/x.dmg", "xn--gthub-n2e.com"},
        {"https://XN--GTHUB-N2E.com/x.dmg", "https://xn--gthub-n2e.com/x.dmg", "xn--gthub-n2e.com"},
        {"https://xn--zz.com/x.dmg", "", ""},
        {"https://github.com./x.dmg", "", ""},
        {"https://github..com/x.dmg", "", ""},
        {"https://git_hub.com/x.dmg", "", ""},
        // Ports.
        {"https://github.com:443/x.dmg", "https://github.com/x.dmg", "github.com"},
        {"http://tandri.app:80/x.dmg", "http://tandri.app/x.dmg", "tandri.app"},
        {"https://github.com:8443/x.dmg", "https://github.com:8443/x.dmg", "github.com"},
        {"https://github.com:/x.dmg", "", ""},
        {"https://github.com:0443/x.dmg", "", ""},
        {"https://github.com:65536/x.dmg", "", ""},
        {"https://github.com:0/x.dmg", "", ""},
        {"https://github.com:44a/x.dmg", "", ""},
        {"https://github.com:443:443/x.dmg", "", ""},
        // Numeric hosts: only the plain dotted quad.
        {"https://127.0.0.1/x.dmg", "https://127.0.0.1/x.dmg", "127.0.0.1"},
        {"https://127.1/x.dmg", "", ""},
        {"https://0x7f.0.0.1/x.dmg", "", ""},
        {"https://2130706433/x.dmg", "", ""},
        {"https://010.0.0.1/x.dmg", "", ""},
        {"https://256.0.0.1/x.dmg", "", ""},
        {"https://github.com.0x10/x.dmg", "", ""},
        {"https://github.com.1/x.dmg", "", ""},
        // IPv6 literals: only the shortest form, without zones or embedded IPv4.
        {"https://[::1]/x.dmg", "https://[::1]/x.dmg", "[::1]"},
        {"https://[2001:DB8::1]:8443/x.dmg", "https://[2001:db8::1]:8443/x.dmg", "[2001:db8::1]"},
        {"https://[0:0::1]/x.dmg", "", ""},
        {"https://[::ffff:1.2.3.4]/x.dmg", "", ""},
        {"https://[::1%25eth0]/x.dmg", "", ""},
        {"https://[github.com]/x.dmg", "", ""},
        {"https://[::1/x.dmg", "", ""},
        // Slashes after the scheme, other schemes, other characters.
        {"https:github.com/x.dmg", "", ""},
        {"https:/github.com/x.dmg", "", ""},
        {"https:///github.com/x.dmg", "", ""},
        {"https://", "", ""},
        {"//github.com/x.dmg", "", ""},
        {"ftp://github.com/x.dmg", "", ""},
        {"javascript://github.com/%0aalert(1)", "", ""},
        {"https://github.com/<x>.dmg", "", ""},
        {"https://github.com/a'b.dmg", "", ""},
        {"https://github.com/a\"b.dmg", "", ""},
        {"https://github.com/a`b.dmg", "", ""},
        {"https://github.com/a{b}.dmg", "", ""},
        {"https://github.com/a|b^.dmg", "", ""},
        {"https://github.com/a#b#c", "", ""},
    };
    return all;
}

} // namespace webaddresscases
