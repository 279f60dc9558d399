"""Batch work over many pages with Dask.

``map_pages(func, pages)`` reads each page (a path, or the page's bytes or str) with ``brindle.parse_file`` or
``brindle.parse``, calls ``func(document)`` on it and returns the results in the order of ``pages``. The work is
a Dask bag, run on the scheduler given:

- ``scheduler=None`` (the default): threads of this process, unless a ``distributed.Client`` is current (the one
  made last in this process, while it is open) or Dask's configuration names a scheduler
  (``dask.config.set(scheduler=...)``), which is then used. Threads read pages in parallel, since the module
  releases the interpreter lock while it parses, and they need no pickling nor worker processes to start: on the
  corpus folder (1,550 pages, two cores), threads took 0.6 s where Dask's default for bags, local processes, took
  1.6 s;
- a scheduler name: ``"threads"``, ``"processes"`` or ``"sync"`` (one thread, for debugging);
- a ``distributed.Client``, or the address of a scheduler (``"tcp://scheduler:8786"``): the work is spread over
  its workers, on any number of machines. Every worker needs the module installed (``pip install .`` from the
  source tree) and, for paths, the files at the same paths.

``func`` must return plain data (str, numbers, lists, dicts, tuples): documents and elements do not pickle, so
they cannot travel between processes. ``func`` itself is sent to the workers, so give a function of a module
the workers can import, or one that cloudpickle can send (a lambda or a local function works with the
distributed scheduler and with threads). Local worker processes (``"processes"``, a ``LocalCluster``) import the
main module again, so a script that starts them does its work under ``if __name__ == "__main__":``.

Memory settings of workers. distributed's nanny starts its workers with ``MALLOC_TRIM_THRESHOLD_=65536``, which
also pins glibc's mmap threshold at 128 KiB: every larger buffer of every page is then mapped and unmapped
again, and reading the corpus folder took twice as long in a worker as in a plain process. Start workers with
``WORKER_ENVIRONMENT`` instead: ``with dask.config.set(worker_config()): LocalCluster(...)``, or on other
machines ``env MALLOC_TRIM_THRESHOLD_=67108864 MALLOC_MMAP_THRESHOLD_=33554432 dask-worker tcp://scheduler:8786``.

Dask is imported only when ``map_pages`` runs (Debian: ``python3-dask``, and ``python3-distributed`` for
clusters).
"""

from __future__ import annotations

import os
from typing import Any, Callable, Iterable, List, Optional, Union

import brindle

Page = Union[str, bytes, "os.PathLike[str]", "TextPage"]


#: Environment for worker processes that read pages: glibc's trimming and mmap thresholds raised to the top of the
#: range its own dynamic thresholds reach on 64-bit systems (see the module's description).
WORKER_ENVIRONMENT = {"MALLOC_TRIM_THRESHOLD_": str(64 << 20), "MALLOC_MMAP_THRESHOLD_": str(32 << 20)}


def worker_config() -> dict[str, Any]:
    """Dask configuration that starts a nanny's workers with ``WORKER_ENVIRONMENT``: pass it to
    ``dask.config.set`` around the making of a ``LocalCluster`` or ``Nanny``."""
    import dask

    key = "distributed.nanny.pre-spawn-environ"
    return {key: {**dask.config.get(key, default={}), **WORKER_ENVIRONMENT}}


def _read(page: Any, parser: str) -> brindle.Document:
    if isinstance(page, (bytes, bytearray, memoryview)):
        return brindle.parse(page, parser=parser)
    if isinstance(page, TextPage):
        return brindle.parse(page.text, parser=parser)
    return brindle.parse_file(page, parser=parser)


def _run(func: Callable[[brindle.Document], Any], parser: str, pages: List[Any]) -> List[Any]:
    return [func(_read(page, parser)) for page in pages]


class TextPage:
    """A page given by its markup as a str (a plain str is taken as a path), for ``map_pages``."""

    __slots__ = ("text",)

    def __init__(self, text: str) -> None:
        self.text = text

    def __getstate__(self) -> str:
        return self.text

    def __setstate__(self, text: str) -> None:
        self.text = text


def map_pages(func: Callable[[brindle.Document], Any], pages: Iterable[Page], *, parser: str = "html5",
              scheduler: Any = None, partitions: Optional[int] = None) -> List[Any]:
    """``[func(document) for each page]``, computed by Dask on ``scheduler`` (threads of this process by
    default, or the current ``distributed.Client``); see the module's description.

    ``pages`` holds paths (str or path-like) or pages' bytes; wrap a page's text in ``TextPage``, since a
    str is taken as a path. ``partitions`` is the number of pieces the pages are cut into (default: about four
    per worker thread of a cluster, else 4 times the number of processors); each piece is one task, so a piece
    should hold enough pages to outweigh the cost of a task (a few milliseconds). A failure on a page (a
    missing file, say) is raised here, as the exception ``func`` or the reader raised.
    """
    import dask.base
    import dask.bag as db

    items = [os.fspath(p) if isinstance(p, os.PathLike) else p for p in pages]
    if not items:
        return []
    brindle._reader(parser)  # an unknown parser fails here, not on a worker

    client: Any = None
    owned = False
    if isinstance(scheduler, str) and "://" in scheduler:
        from distributed import Client

        client = Client(scheduler)
        owned = True
    elif scheduler is not None and hasattr(scheduler, "submit") and hasattr(scheduler, "get"):
        client = scheduler
    elif scheduler is None and dask.base.get_scheduler() is None:
        # Neither a current client nor a configured scheduler: threads, not the processes Dask picks for bags.
        scheduler = "threads"
    try:
        if partitions is None:
            if client is not None:
                threads = sum(client.nthreads().values()) or 1
            else:
                threads = os.cpu_count() or 1
            partitions = 4 * threads
        partitions = max(1, min(partitions, len(items)))
        bag = db.from_sequence(items, npartitions=partitions).map_partitions(
            lambda part: _run(func, parser, list(part)))
        if client is not None:
            # Each piece's results go from its worker straight to the caller; the bag's own compute would first
            # gather them all on one worker and send them on from there.
            pieces = client.gather(client.compute(bag.to_delayed()))
            return [result for piece in pieces for result in piece]
        return list(bag.compute(scheduler=scheduler))
    finally:
        if owned:
            client.close()
