/*
 * Checks the way from a set of files to a served answer: pack_assets packs the files, table()
 * makes them searchable by key, and serve_asset picks the key for a request path and unpacks its
 * stream. Several tests start from sample(), whose seven files are chosen so that two share a
 * content and one, /index.html, is the fallback page. The damage test alters the packed streams
 * before it takes a table. The small helpers for keys, escapes, addresses and content types are
 * checked apart from the packing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/asset_pack.hpp"
#include "app/assets.hpp"

using namespace orvane::app;

namespace {

const std::string page = "<!doctype html><title>page</title>";
const std::string not_found = "<!doctype html><title>not found</title>";
// 0x89 on its own is not valid UTF-8, so a step that altered the picture as faulty text would show
// in the comparison.
const std::string picture(5000, '\x89');

// Later tests count on this set: seven keys, but six streams because the two not-found pages are
// equal. A file added here changes those numbers and the last stream name in the emitted source.
PackedAssets sample() {
    std::vector<AssetFile> files = {
        {"/index.html", page},
        {"/404.html", not_found},
        {"/_not-found.html", not_found},
        {"/images/nav home.png", picture},
        {"/fonts/vx.otf", "font"},
        {"/docs/index.html", "docs page"},
        {"/app.js", "console.log(1)"},
    };
    auto packed = pack_assets(files);
    // ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(packed.ok());
    return std::move(packed).value();
}

}  // namespace

TEST(AssetKey, Normalises) {
    struct Case { const char* path; const char* key; };
    // Dot segments stay as they are: "./x/../y" becomes "/./x/../y" and is not resolved to another
    // key.
    const Case cases[] = {
        {"index.html", "/index.html"}, {"/index.html", "/index.html"},
        {"images\\a.png", "/images/a.png"}, {"a//b/", "/a/b"},
        {"", "/"}, {"/", "/"}, {"./x/../y", "/./x/../y"},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_key(c.path), c.key) << c.path;
}

TEST(PercentDecode, DecodesAndKeepsMalformed) {
    EXPECT_EQ(percent_decode("nav%20home.png"), "nav home.png");
    // The three escapes form one character, so UTF-8 can be judged only after they are joined.
    EXPECT_EQ(percent_decode("%E2%82%AC"), "\xE2\x82\xAC");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decode("%FF"), "\xEF\xBF\xBD");  // invalid UTF-8 replaced
}

TEST(PathOfUri, TakesThePathOnly) {
    // The escape survives here; decoding is a separate step.
    EXPECT_EQ(path_of_uri("orvane://localhost/images/a%20b.png?x=1#top"), "/images/a%20b.png");
    EXPECT_EQ(path_of_uri("orvane://localhost"), "/");
    EXPECT_EQ(path_of_uri("orvane://localhost/"), "/");
}

TEST(AssetTable, FindsEveryKeyAndSharesStreams) {
    const PackedAssets packed = sample();
    const AssetTable table = packed.table();
    EXPECT_EQ(table.slots.size(), 7u);
    EXPECT_EQ(table.streams.size(), 6u);  // the two not-found pages share one
    for (const char* key : {"/index.html", "/404.html", "/_not-found.html", "/images/nav home.png",
                            "/fonts/vx.otf", "/docs/index.html", "/app.js"}) {
        ASSERT_NE(table.find(key), nullptr) << key;
    }
    EXPECT_EQ(table.find("/404.html")->stream, table.find("/_not-found.html")->stream);
    EXPECT_EQ(table.find("/missing"), nullptr);
    EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
    // get() accepts the name without its leading "/", while find() above is given finished keys.
    EXPECT_EQ(table.get("/404.html"), table.get("_not-found.html"));
    EXPECT_EQ(table.get("images/nav home.png"), picture);
}

TEST(ServeAsset, FallbacksInOrder) {
    const PackedAssets packed = sample();
    const AssetTable table = packed.table();
    struct Case { const char* path; const char* key; };
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},                  // + ".html"
        {"/_not-found", "/_not-found.html"},        // + ".html", not the page
        {"/docs", "/docs/index.html"},              // + "/index.html"
        {"/docs/", "/docs/index.html"},
        {"/favicon.ico", "/index.html"},            // outside the export: the page
        {"/some/route", "/index.html"},
        {"/images/nav%20home.png", "/images/nav home.png"},
        {"/images/nav%20home.png/", "/images/nav home.png"},  // one trailing "/" removed
        {"/images/nav home.png", "/images/nav home.png"},
    };
    for (const Case& c : cases) {
        auto served = serve_asset(table, c.path);
        ASSERT_TRUE(served) << c.path;
        // The key shows which fallback answered; the body would not, as /404.html and
        // /_not-found.html hold the same text.
        EXPECT_EQ(served->key, c.key) << c.path;
    }
    auto pic = serve_asset(table, "/images/nav%20home.png/");
    EXPECT_EQ(pic->body, picture);
    EXPECT_EQ(pic->content_type, "image/png");
    EXPECT_EQ(serve_asset(table, "/")->body, page);
    EXPECT_EQ(serve_asset(table, "/")->content_type, "text/html");
    EXPECT_EQ(serve_asset(table, "/404")->body, serve_asset(table, "/_not-found")->body);
}

TEST(ServeAsset, CorruptStreamFallsThrough) {
    PackedAssets packed = sample();
    const auto stream_of = [&](const std::string& key) {
        for (const auto& [k, s] : packed.slots) if (k == key) return s;
        // No valid index, so stream_of must be given keys that sample() holds.
        return ~0u;
    };
    // A stream cut short and one with bytes after its end are both refused.
    std::string& docs = packed.streams[stream_of("/docs/index.html")];
    docs.resize(docs.size() / 2);
    packed.streams[stream_of("/app.js")] += "x";
    const AssetTable table = packed.table();
    EXPECT_EQ(table.get("/docs/index.html"), std::nullopt);
    // /docs would end at its own index page; with that stream unreadable the search goes on to the
    // page.
    EXPECT_EQ(serve_asset(table, "/docs")->key, "/index.html");
    EXPECT_EQ(serve_asset(table, "/app.js")->key, "/index.html");

    // Without a usable page nothing answers.
    packed.streams[stream_of("/index.html")] = "garbage";
    const AssetTable broken = packed.table();
    EXPECT_FALSE(serve_asset(broken, "/nothing"));
    EXPECT_TRUE(serve_asset(broken, "/fonts/vx.otf"));
}

TEST(Brotli, RoundTripsAcrossBufferBoundaries) {
    std::string big;
    // The largest product, 299999 * 7919 = 2375692081, still fits 32 bits.
    for (unsigned i = 0; i < 300000; ++i) big.push_back(static_cast<char>((i * 7919u) % 251u));
    for (const std::string& bytes : {std::string(), std::string("a"), std::string(4096, 'z'), big}) {
        auto packed = brotli_compress(bytes, 5);
        ASSERT_TRUE(packed.ok());
        EXPECT_EQ(brotli_decompress(*packed), bytes);
    }
    // Empty content survives the loop above because its compressed form is not empty; a stream of
    // no bytes is refused.
    EXPECT_EQ(brotli_decompress(""), std::nullopt);
}

TEST(ContentType, ByExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/_next/static/a.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/a.css"), "text/css");
    EXPECT_EQ(content_type_for("/fonts/vx.otf"), "font/otf");
    EXPECT_EQ(content_type_for("/fonts/vx-ten.ttf"), "font/ttf");
    EXPECT_EQ(content_type_for("/images/logo.JPG"), "image/jpeg");
    EXPECT_EQ(content_type_for("/index.txt"), "text/plain");
    EXPECT_EQ(content_type_for("/blob"), "application/octet-stream");
}

TEST(EmitAssetSource, WritesEveryStream) {
    const PackedAssets packed = sample();
    const std::string source = emit_asset_source(packed);
    EXPECT_NE(source.find("embedded_assets()"), std::string::npos);
    EXPECT_NE(source.find("\"/images/nav home.png\""), std::string::npos);
    EXPECT_NE(source.find("stream_5[]"), std::string::npos);
    // Streams are numbered from 0, so six of them end at stream_5.
    EXPECT_EQ(source.find("stream_6[]"), std::string::npos);
}

TEST(PackAssets, RefusesRepeatedKeys) {
    EXPECT_FALSE(pack_assets({{"/a", "1"}, {"/a", "2"}}).ok());
    auto empty = pack_assets({});
    ASSERT_TRUE(empty.ok());
    // An empty pack is valid, yet it has no page to fall back on.
    EXPECT_FALSE(serve_asset(empty->table(), "/"));
}
