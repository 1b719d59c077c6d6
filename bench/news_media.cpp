// Media extraction time per body byte: ordinary bodies against bodies built
// to make a backtracking matcher slow (many tag or bracket openings before
// a single end). The ratios stay near 1 when the matching is linear.
#include <chrono>
#include <cstdio>
#include <string>

#include "news/items.hpp"

namespace {

std::string repeat_to(std::string_view piece, std::size_t size, std::string_view tail) {
    std::string s;
    while (s.size() < size) s += piece;
    return s += tail;
}

// Nanoseconds per byte for one extraction, best of a few runs.
double ns_per_byte(const std::string& body) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto media = orvane::news::extract_news_media(body);
        const auto end = std::chrono::steady_clock::now();
        if (media.size() > 8) std::puts("unexpected");
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / body.size());
    }
    return best;
}

}  // namespace

int main() {
    constexpr std::size_t kSize = 65536;  // the largest body the API gives
    const std::string ordinary = repeat_to(
        "Fixes the crash on load. ![shot](https://x.io/a.png) <img src=\"https://x.io/b.png\" alt=\"B\">\n"
        "[clip](https://x.io/c.mp4) and some more text for the reader. ",
        kSize, "");
    const double base = ns_per_byte(ordinary);
    std::printf("ordinary body: %.1f ns/byte\n", base);
    const struct {
        const char* name;
        std::string body;
    } hostile[] = {
        {"many <img openings, one >", repeat_to("<img ", kSize, ">")},
        {"many src without value", repeat_to("<img src src src ", kSize, ">")},
        {"many ![ openings, one ](x)", repeat_to("![", kSize, "](x)")},
        {"many [a]( openings, one )", repeat_to("[a](", kSize, ")")},
        {"many alt= in one tag", "<img src=\"https://x.io/a.png\" " + repeat_to("alt=", kSize, ">")},
    };
    for (const auto& h : hostile) {
        const double t = ns_per_byte(h.body);
        std::printf("%-30s %.1f ns/byte, ratio %.2f\n", h.name, t, t / base);
    }
}
