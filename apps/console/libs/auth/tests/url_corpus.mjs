// Differential check of our URL parser against Node's URL on a corpus of hand-picked edge
// cases and generated inputs: the same inputs must be accepted, with the same normalised text.
// Usage: node url_corpus.mjs <path of mzx_url_probe>
import { spawnSync } from "node:child_process";

const handPicked = [
  "https://example.com", "HTTPS://EXAMPLE.COM/A", "https://example.com:443/", "https://example.com:0443/",
  "https://example.com:80/", "http://example.com:80/", "http://example.com:443/", "wss://a:443/", "ws://a:80/",
  "ftp://a:21/", "https://example.com:65535/", "https://example.com:65536/", "https://example.com:/",
  "https://example.com:00000000000000000443/", "https://example.com:1a/", "https://:443/", "https://",
  "https:", "https:/", "https:///example.com", "https:\\\\example.com\\a\\b", "https:example.com",
  "https://0x7f.1", "https://2130706433/", "https://0x7f000001/", "https://017700000001/", "https://127.1/",
  "https://127.0.0.1./", "https://127.0.0.1../", "https://1.2.3.4.5/", "https://256.0.0.1/",
  "https://1.2.3.256/", "https://1.2.65536/", "https://1.16777216/", "https://4294967295/",
  "https://4294967296/", "https://0x100000000/", "https://0x/", "https://0x.0x.0/", "https://09/",
  "https://08.1/", "https://0xg/", "https://1.2.3.08/", "https://a.1/", "https://1.a/", "https://a.0x1/",
  "https://999999999999999999999/", "https://0000000000000000000000000000000001/",
  "https://[::1]/", "https://[::]/", "https://[0:0:0:0:0:0:0:1]/", "https://[1:0:0:2:0:0:0:3]/",
  "https://[1:0:0:0:2:0:0:3]/", "https://[::ffff:192.168.0.1]/", "https://[::127.0.0.1]/",
  "https://[1:2:3:4:5:6:7:8]/", "https://[1:2:3:4:5:6:7:8:9]/", "https://[1:2:3:4:5:6:7::]/",
  "https://[::1:2:3:4:5:6:7]/", "https://[1::2::3]/", "https://[:1]/", "https://[1:]/", "https://[12345::]/",
  "https://[::1.2.3]/", "https://[::1.2.3.4.5]/", "https://[::01.2.3.4]/", "https://[::256.2.3.4]/",
  "https://[ABCD::EF]/", "https://[::1]:443/", "https://[::1]:8080/", "https://[::1/", "https://::1]/",
  "https://[::1]x/", "https://[1:2:3:4:5:6:1.2.3.4]/", "https://[1:2:3:4:5:6:7:1.2.3.4]/",
  "https://[0:0:1:0:0:1:0:0]/", "https://[fe80::1%25eth0]/",
  "https://user@example.com/", "https://user:pass@example.com/", "https://:pass@example.com/",
  "https://user:@example.com/", "https://@example.com/", "https://a@b@example.com/", "https://a:b:c@example.com/",
  "https://us er@example.com/", "https://user%40x@example.com/", "https://ü@example.com/", "https://@/",
  "https://user@/", "https://a@b:c@d/", "https://[email protected]/", "https://a/b@c/",
  "https://example.com/a/./b/../c", "https://example.com/a/%2e/b/%2E%2e/c", "https://example.com/..",
  "https://example.com/../../a", "https://example.com/a/..", "https://example.com/a/.", "https://example.com/.a/..b/",
  "https://example.com//a//b", "https://example.com/a%2fb", "https://example.com/%zz", "https://example.com/%",
  "https://example.com/a b", "https://example.com/é", "https://example.com/\u{1F600}", "https://example.com/<>\"`{}|^",
  "https://example.com/\\a", "https://example.com/?", "https://example.com/?a b'\"<>#", "https://example.com?x",
  "https://example.com#", "https://example.com/#", "https://example.com/#a b<>\"`", "https://example.com/#é#",
  "https://example.com/?#", "https://example.com/?q=é", "  https://example.com/  ", "\thttps://exa\nmple.com/\r",
  "\u0000https://example.com/\u001f", "https://exa mple.com/", "https://exa<mple.com/", "https://exa^mple.com/",
  "https://exa|mple.com/", "https://exa%mple.com/", "https://exa%25mple.com/", "https://exa%20mple.com/",
  "https://%65xample.com/", "https://EXAMPLE%2ECOM/", "https://ex%00ample.com/", "https://exa*mple.com/",
  "https://exa_mple.com/", "https://exa!mple.com/", "https://exa$mple.com/", "https://exa'mple.com/",
  "https://exa(mple).com/", "https://exa~mple.com/", "https://exa\u007fmple.com/", "https://exa,mple.com/",
  "https://exa;mple.com/", "https://exa=mple.com/", "https://exa&mple.com/", "https://exa+mple.com/",
  "https://./", "https://../", "https://a../", "https://.a/", "https://a..b/", "https://localhost./",
  "https://bücher.example/", "https://BÜCHER.example/", "https://faß.de/", "https://δοκιμή.gr/",
  "https://日本語.jp/", "https://xn--bcher-kva.example/", "https://XN--BCHER-KVA.example/", "https://xn--/",
  "https://xn--abc/", "https://xn--a.com/", "https://ｅｘａｍｐｌｅ．ｃｏｍ/", "https://example。com/",
  "https://example｡com/", "https://a\u00adb.com/", "https://%C2%AD/", "https://%E2%80%8B.com/",
  "https://\u200b.com/", "https://%ef%bc%85/", "https://％４１.com/", "https://ＡＢＣ.com/", "https://%zz.com/",
  "https://%c3%bc.com/", "https://%c3.com/", "https://%ff.com/", "https://ü.１/", "https://a.b.c.d.e.f/",
  "https://" + "a".repeat(63) + ".com/", "https://" + "a".repeat(64) + ".com/", "https://" + "a.".repeat(130) + "com/",
"https://example.com\u3002/", "https://１２７.０.０.１/",
  "https://%31%32%37.0.0.1/", "https://0x7f.0.0.0x1/", "https://a.b/c?d#e",
  "http://example.com/", "HTTP://EXAMPLE.COM", "ftp://user:pass@ftp.example.com/file.txt", "ws://a/b",
  "wss://a/b?c", "file:///etc/passwd", "file://localhost/etc", "file://LOCALHOST/etc", "file://host/share",
  "file:/a/b", "file:a/b", "file:c:/x", "file:///C|/x", "file://C:/x", "file:///c:/../..", "file:///c:/a/../..",
  "file://host/c:/..", "file:\\\\server\\share", "file://[::1]/", "file://1.2.3.4/x", "file://ü/x",
  "file://a:80/", "file:?q", "file:#f", "file://", "file:", "file:///", "file:////x",
  "javascript:alert(1)", "JavaScript:void(0)", "data:text/html,<b>x</b>", "mailto:someone@example.com",
  "mailto:a b", "mailto:a b?c", "mailto:a b#c", "mailto:a  ", "sc:a b #c", "about:blank", "blob:https://a/b",
  "tel:+1-555", "urn:isbn:123", "a:", "a:/", "a://", "a:///", "a:////", "a://b", "a://b:1", "a://b:99999",
  "a://b:c", "a://[::1]", "a://[::1", "a://b c", "a://b%20c", "a://b<c", "a://ü", "a://Ü/ä", "a://B/C",
  "a://@b", "a://u:p@b/", "a:/.//b", "a:/..//b", "a:/./b", "a:/b/../..//c", "a:b/../c", "a://b/../c",
  "a://b?c d#e f", "a://b?c'd", "a:b?c'd", "a:\u0001b", "a:\u00e9", "a://b\\c", "a+b-c.d:x",
  "1a:b", "-a:b", ".a:b", "a$:b", ":b", "://a", "//a", "/a", "a", "", " ", "#", "?", "https://#",
  "https://?", "https://a#", "https://a?", "https://a:#", "https://a:?", "https://a:/?#",
  "nonspecial:/.//", "nonspecial:/..//", "nonspecial:/a/..//", "nonspecial://h/.//p", "web+demo:/.//not-a-host/",
  "https://example.com/a?b#c?d#e", "https://example.com/%2e%2E/x", "https://example.com/.%2e/x",
  "https://example.com/%2e./x", "https://example.com/a/%2e%2e", "https://example.com/a\\..\\b",
  "https:\\/example.com", "https:/\\example.com", "https:////example.com", "https:/example.com",
  "wss:\\\\x", "ftp:/x", "ftp:x", "ws:x", "http::@c:29", "http://a:b@c:29/d", "http://&a:foo(b]c@d:2/",
  "http://::@c@d:2", "http://foo.com:b@d/", "http://[1::1]:b@d/", "https://x/\u0000y", "https://x/\u00a0",
  "https://x?\u0000", "https://x#\u0000", "https://example.com/a%", "https://example.com/a%2",
  "https://GOOGLE.COM.", "https://a.b.1/", "https://a.b.0x/", "https://1.2.3.4.", "https://0.0.0.0/",
  "https://000.000/", "https://0..0/", "https://1..2/", "https://.1/", "https://1./",
  "https://ς.com/", "https://ΣΑΣ.com/", "https://a\u200cb.com/", "https://\u0915\u094d\u200c.com/", "https://שלום.com/",
  "https://aשb.com/", "https://שלום.a1.com/", "https://ÄÖÜ.de/", "https://straße.de/", "https://ﬀ.com/", "https://Ⅻ.com/",
  "https://ǅ.com/", "https://a\u0301.com/", "https://\u0301a.com/", "https://xn--a-ecp.ru/", "https://xn--ab--cpa.com/",
  "https://ü.com./", "https://ü..com/", "https://.ü/", "https://xn--ü.com/", "https://Ⓐ.com/", "https://①.com/",
  "https://⒈.com/", "https://ü。com/", "https://\u3002/", "https://a\u00adü.com/", "https://ü\ufe0f.com/",
  "https://\u200d.com/",
];

// A small seeded generator, so that every run checks the same inputs.
function makeRandom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const parts = {
  scheme: ["https", "HTTPS", "http", "HtTpS", "wss", "ftp", "file", "foo", "a+b", "mailto", "data", "1x", ""],
  separator: ["://", ":", ":/", ":///", ":\\\\", "://\\", ":////"],
  userinfo: ["", "", "", "u@", "u:p@", ":p@", "@", "a@b@", "ü:ä@", "u%41@", "u p@", "u:@"],
  host: [
    "example.com", "EXAMPLE.com", "a.b.c", "localhost", "LocalHost.", "x.localhost", "localhost.example",
    "127.0.0.1", "0x7f.1", "2130706433", "017700000001", "0x7f.0.0.1", "1.2.3", "1.2", "256.1.1.1", "1.2.3.4.",
    "[::1]", "[::ffff:1.2.3.4]", "[1:2::3]", "[::]", "[g::]", "bücher.de", "ＢÜCHER.de", "xn--bcher-kva.de",
    "xn--zz", "faß.de", "日本.jp", "a_b.com", "a*b.com", "a%41.com", "a%2.com", "a b.com", "a^b", "",
    "example.com.", "ex%2Eample.com", "%e6%97%a5.jp", "a..b", "xn--.com", "exa|mple",
  ],
  port: ["", "", "", ":443", ":80", ":8080", ":", ":0", ":65535", ":65536", ":21", ":x1", ":0443"],
  path: [
    "", "/", "/a", "/a/b/", "/a/../b", "/./a", "/%2e%2e/a", "/a b", "/ä", "/a%20b", "/a\\b", "//a", "/a?",
    "/..", "/a/.", "/<>\"`{}", "/c:/x", "/C|/", "/%", "/a^b", "/a|b",
  ],
  query: ["", "", "?", "?a=b", "?a b", "?ä", "?'", "?a=1&b=2", "?#", "?%zz", "?<>\""],
  fragment: ["", "", "", "#", "#a", "#a b", "#ä", "#`", "##"],
  padding: ["", "", "", " ", "\t", "\n", " \u0001"],
};

function generate(count) {
  const random = makeRandom(20261215);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const out = [];
  for (let i = 0; i < count; i++) {
    out.push(
      pick(parts.padding) + pick(parts.scheme) + pick(parts.separator) + pick(parts.userinfo) +
        pick(parts.host) + pick(parts.port) + pick(parts.path) + pick(parts.query) +
        pick(parts.fragment) + pick(parts.padding),
    );
  }
  return out;
}

function nodeHref(input) {
  try {
    return new URL(input).href;
  } catch {
    return null;
  }
}

const corpus = [...new Set([...handPicked, ...generate(3000)])];
const probe = process.argv[2];
if (!probe) throw new Error("usage: node url_corpus.mjs <mzx_url_probe>");
const run = spawnSync(probe, [], {
  input: corpus.map((input) => JSON.stringify(input)).join("\n") + "\n",
  encoding: "utf8",
  maxBuffer: 64 * 1024 * 1024,
});
if (run.status !== 0) throw new Error(`probe failed: ${run.stderr}`);
const ours = run.stdout.trimEnd().split("\n").map((line) => JSON.parse(line));
if (ours.length !== corpus.length) throw new Error(`probe answered ${ours.length} of ${corpus.length}`);

const differences = [];
let accepted = 0;
corpus.forEach((input, i) => {
  const expected = nodeHref(input);
  if (expected !== null) accepted++;
  if (expected !== ours[i]) differences.push({ input, node: expected, ours: ours[i] });
});
console.log(`${corpus.length} inputs, ${accepted} accepted by both, ${differences.length} differences`);
for (const d of differences.slice(0, 50)) console.log(JSON.stringify(d));
process.exit(differences.length === 0 ? 0 : 1);
