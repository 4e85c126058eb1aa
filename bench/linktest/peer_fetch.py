#!/usr/bin/env python3
# The peer loop of bench_linktest: fetches the same pages, one connection each, and lists their
# link targets and image sources with html.parser. Uses requests when it is installed, else
# urllib. Prints: <seconds> <entries listed> <client used>
import sys
import time
from html.parser import HTMLParser

try:
    import requests

    def fetch(url):
        with requests.Session() as s:   # a new connection per page, as the program does
            return s.get(url).content

    CLIENT = "requests"
except ImportError:
    import urllib.request

    def fetch(url):
        with urllib.request.urlopen(url) as r:
            return r.read()

    CLIENT = "urllib"


class Links(HTMLParser):
    def __init__(self):
        super().__init__()
        self.anchors = []
        self.images = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.anchors.extend(v for k, v in attrs if k == "href" and v is not None)
        elif tag == "img":
            self.images.extend(v for k, v in attrs if k == "src" and v is not None)


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    listed = 0
    start = time.perf_counter()
    for i in range(count):
        p = Links()
        p.feed(fetch("%s%d.html" % (root, i)).decode("utf-8", "replace"))
        p.close()
        listed += len(p.anchors) + len(p.images)
    print("%.6f %d %s" % (time.perf_counter() - start, listed, CLIENT))


main()
