"""brindle.batch: the same results from a Dask cluster as from a plain loop."""

import os
from pathlib import Path

import pytest

import brindle
from brindle import batch

CORPUS = Path(os.environ.get("BRINDLE_CORPUS_DIR", Path(__file__).resolve().parents[2] / ".." / "shared" / "corpus"))
PAGES = sorted(str(p) for p in (CORPUS / "dir").rglob("*.html"))


def links(doc):
    return doc.select_attr("a[href]", "href")


def summary(doc):
    title = doc.select_one("title")
    return {"title": title.text if title else None, "links": len(doc.select("a[href]"))}


@pytest.fixture
def client():
    distributed = pytest.importorskip("distributed")
    import dask

    with dask.config.set(batch.worker_config()), distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=40
    ) as cluster, distributed.Client(cluster) as c:
        yield c


@pytest.mark.skipif(not PAGES, reason="the page corpus is not there")
def test_the_whole_corpus_on_a_cluster_of_two_processes_equals_a_plain_loop(client):
    expected = [links(brindle.parse_file(p)) for p in PAGES]
    assert batch.map_pages(links, PAGES, scheduler=client) == expected
    # the workers got the memory settings; the scheduler's address works as well as the client
    assert set(client.run(lambda: os.environ["MALLOC_MMAP_THRESHOLD_"]).values()) == {str(32 << 20)}
    some = PAGES[:50]
    assert batch.map_pages(summary, some, scheduler=client.scheduler.address, parser="forgiving") == [
        summary(brindle.parse_file(p, parser="forgiving")) for p in some
    ]


@pytest.mark.parametrize("scheduler", ["sync", "threads"])
def test_pages_as_bytes_and_text_on_local_schedulers(scheduler):
    pages = [b"<a href=1>x</a><a href=2>y</a>", batch.TextPage("<a href='\u00e9'>z</a>"), b"<p>none"]
    assert batch.map_pages(links, pages, scheduler=scheduler) == [["1", "2"], ["\u00e9"], []]


def test_a_failure_on_a_page_is_raised(tmp_path):
    with pytest.raises(FileNotFoundError):
        batch.map_pages(links, [str(tmp_path / "missing.html")], scheduler="sync")


def test_no_pages_give_no_results():
    assert batch.map_pages(links, []) == []
