"""Threads: documents of their own run in parallel; calls on one shared document are serialised."""

import threading
from concurrent.futures import ThreadPoolExecutor

import brindle

ROWS = 20000


def make_table(rows):
    return ("<table>" + "".join(f"<tr><td><a href='/r{i}'>row {i}</a></td></tr>" for i in range(rows)) + "</table>").encode()


BIG = make_table(ROWS)
SMALL_ROWS = 1000


def test_other_threads_run_while_a_document_is_parsed_and_queried():
    stop = threading.Event()
    ticks = [0]

    def count():
        while not stop.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        during = []
        for _ in range(3):
            before = ticks[0]
            doc = brindle.parse(BIG)
            doc.select("td > a[href]")
            during.append(ticks[0] - before)
    finally:
        stop.set()
        counter.join()
    # Were the interpreter lock held during the work, the counter could not move in between.
    assert max(during) > 100


def test_threads_parse_and_select_documents_of_their_own():
    def work(i):
        doc = brindle.parse(BIG.replace(b"/r1'", f"/x{i}'".encode()))
        return doc.select_attr("a[href^='/x']", "href")

    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(work, range(8)))
    assert results == [[f"/x{i}"] for i in range(8)]


def test_calls_of_several_threads_on_one_document_are_serialised():
    doc = brindle.parse(make_table(SMALL_ROWS), parser="forgiving")
    table = doc.select_one("table")
    rows = table.select("tr")
    errors = []

    def reader():
        try:
            for _ in range(20):
                assert len(doc.select("a[href]")) == SMALL_ROWS
                assert rows[5].select_one("a").attrs["href"] == "/r5"
                links = table.select("a")
                del links  # the views are released under the document's lock too
        except Exception as exc:  # reported to the main thread
            errors.append(exc)

    def writer(k):
        try:
            for i in range(100):
                row = rows[300 * k + i]
                row.attrs["data-seen"] = str(i)
                cell = doc.new_element("td", text="extra")
                row.append(cell)
                cell.remove()
        except Exception as exc:
            errors.append(exc)

    threads = [threading.Thread(target=reader) for _ in range(3)]
    threads += [threading.Thread(target=writer, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert len(doc.select("tr[data-seen]")) == 300
    assert len(doc.select("td")) == SMALL_ROWS
