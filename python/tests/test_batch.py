"""brindle.batch: the same results from a Dask cluster as from a plain loop, and where the work is done."""

import os
import re
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import brindle
from brindle import batch

CORPUS = Path(os.environ.get("BRINDLE_CORPUS_DIR", Path(__file__).resolve().parents[2] / ".." / "shared" / "corpus"))
PAGES = sorted(str(p) for p in (CORPUS / "dir").rglob("*.html"))


def links(doc):
    return doc.select_attr("a[href]", "href")


def whereabouts(doc):
    """Where a page was read: the process, and whether on its main thread."""
    return os.getpid(), threading.current_thread() is threading.main_thread()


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


def test_without_a_scheduler_the_pages_are_read_on_threads_of_this_process():
    import dask

    pages = [b"<p>%d" % i for i in range(8)]
    assert set(batch.map_pages(whereabouts, pages)) == {(os.getpid(), False)}
    # a scheduler set in Dask's configuration is used instead
    with dask.config.set(scheduler="sync"):
        assert set(batch.map_pages(whereabouts, pages)) == {(os.getpid(), True)}


def test_without_a_scheduler_the_current_client_does_the_work(client):
    pids = {pid for pid, _ in batch.map_pages(whereabouts, [b"<p>1", b"<p>2", b"<p>3"])}
    assert pids and os.getpid() not in pids
    assert pids <= set(client.run(os.getpid).values())


def test_the_readme_example_runs_as_written(tmp_path):
    pytest.importorskip("distributed")
    readme = (Path(__file__).resolve().parents[2] / "README.md").read_text(encoding="utf-8")
    section = readme.split("### Batch work with Dask", 1)[1]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    (tmp_path / "pages" / "more").mkdir(parents=True)
    (tmp_path / "pages" / "a.html").write_text("<a href=1>x</a><a href=2>y</a>")
    (tmp_path / "pages" / "more" / "b.html").write_text("<p><a href=3>z</a>")
    # a script of the example, which prints its last results at the end of its main block
    (tmp_path / "links.py").write_text(example + "\n    print(results)\n")
    package = str(Path(brindle.__file__).resolve().parents[1])  # this brindle, wherever the script runs
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(filter(None, [package, os.environ.get("PYTHONPATH")]))}
    run = subprocess.run([sys.executable, "links.py"], cwd=tmp_path, env=env, capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip().splitlines()[-1] == "[['1', '2'], ['3']]"
