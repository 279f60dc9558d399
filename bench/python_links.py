#!/usr/bin/python3
"""Collects every a[href] value of every page of the corpus folder with brindle, lxml and BeautifulSoup, in one
run and the same number of rounds each, and prints the times and ratios; then the speed-up of a Dask
LocalCluster of worker processes over one process on passes over the folder (cluster start-up not counted).

Needs the module brindle (installed, or PYTHONPATH=build/release/python after a release build), and for the
peers and the cluster Debian's python3-lxml, python3-bs4, python3-dask and python3-distributed. A missing peer is
reported and left out.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_links.py [--corpus DIR] [--rounds 3]
        [--passes 10] [--workers 2]

The pages are read into memory first: the rounds time reading markup and collecting links, not the disk. Each
line gives the best round; ratios are of best rounds.
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

import brindle
from brindle import batch


def brindle_html5(data):
    return brindle.parse(data).select_attr("a[href]", "href")


def brindle_html5_elements(data):
    return [a.attrs["href"] for a in brindle.parse(data).select("a[href]")]


def brindle_forgiving(data):
    return brindle.parse(data, parser="forgiving").select_attr("a[href]", "href")


def make_lxml():
    import lxml.etree
    import lxml.html

    def run(data):
        try:
            return [str(v) for v in lxml.html.fromstring(data).xpath("//a/@href")]
        except lxml.etree.ParserError:  # a page with no elements at all
            return []

    return run


def make_bs4():
    from bs4 import BeautifulSoup

    def run(data):
        return [a["href"] for a in BeautifulSoup(data, "lxml").find_all("a", href=True)]

    return run


def time_rounds(func, pages, rounds):
    times = []
    links = 0
    for _ in range(rounds):
        start = time.perf_counter()
        links = sum(len(func(p)) for p in pages)
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times), links


def page_links(doc):
    return len(doc.select_attr("a[href]", "href"))


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", default=os.environ.get("BRINDLE_CORPUS_DIR", here.parent / ".." / "shared" / "corpus"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--passes", type=int, default=10, help="passes over the folder for the cluster's speed-up")
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()

    paths = sorted(str(p) for p in (Path(args.corpus) / "dir").rglob("*.html"))
    if not paths:
        sys.exit(f"no pages under {args.corpus}/dir")
    pages = [Path(p).read_bytes() for p in paths]
    mb = sum(map(len, pages)) / 1e6
    print(f"{len(pages)} pages, {mb:.1f} MB, {args.rounds} rounds, brindle {brindle.version}")

    runs = [("brindle html5", brindle_html5), ("brindle html5, Element objects", brindle_html5_elements),
            ("brindle forgiving", brindle_forgiving)]
    for name, maker in (("lxml.html + XPath", make_lxml), ("BeautifulSoup + lxml", make_bs4)):
        try:
            runs.append((name, maker()))
        except ImportError as exc:
            print(f"{name}: left out ({exc})")

    best = {}
    for name, func in runs:
        low, median, links = time_rounds(func, pages, args.rounds)
        best[name] = low
        print(f"{name:34s} best {low:7.3f} s  median {median:7.3f} s  {mb / low:7.1f} MB/s  {links} links")
    base = best["brindle html5"]
    for peer in ("lxml.html + XPath", "BeautifulSoup + lxml"):
        if peer in best:
            print(f"brindle html5 vs {peer}: {best[peer] / base:.2f}x"
                  f" (forgiving: {best[peer] / best['brindle forgiving']:.2f}x)")

    try:
        import distributed
    except ImportError as exc:
        print(f"cluster: left out ({exc})")
        return
    work = paths * args.passes
    start = time.perf_counter()
    expected = [page_links(brindle.parse_file(p)) for p in work]
    one = time.perf_counter() - start
    print(f"one process, {args.passes} passes: {one:.2f} s")
    import dask

    settings = dask.config.set(batch.worker_config())  # see brindle.batch: glibc's thresholds in the workers
    with settings, distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                            dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        batch.map_pages(page_links, paths[:50], scheduler=client)  # workers import brindle before the clock
        start = time.perf_counter()
        got = batch.map_pages(page_links, work, scheduler=client)
        took = time.perf_counter() - start
    assert got == expected, "the cluster's results differ from the loop's"
    print(f"LocalCluster of {args.workers} worker processes, {args.passes} passes: {took:.2f} s,"
          f" speed-up {one / took:.2f}x over one process")


if __name__ == "__main__":
    main()
