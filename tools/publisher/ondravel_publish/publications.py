"""The server's publications: the live tree, the one before it, and the swap from one to the next."""

import json
import os
import shutil
import tempfile
import time

from .errors import PublishError
from .files import UMASK, files_below, remove_path, write_file


class Publications:
    """DIR/publications/ holds the tree of the live publication and the one before it; the served
    path DIR/html/<base> is a symbolic link to the live tree, swapped to a new one by a rename, so
    that nginx never serves half a publication. Each tree's manifest (<tree>.json beside it, out of
    nginx's reach) names the parts it made itself; the next publication links those into its own
    tree when it does not make them again, and drops them at the one after."""

    def __init__(self, directory, served):
        self.folder = os.path.join(directory, "publications")
        self.served = served
        self.live = self._live_tree()
        self.manifest = self._read_manifest()

    def _live_tree(self):
        if os.path.islink(self.served):
            return os.path.realpath(self.served)
        return self.served if os.path.isdir(self.served) else None

    def _read_manifest(self):
        """A tree written before publications were swapped has no manifest: every file below its
        pkg/ counts as its own."""
        if self.live is None:
            return {"versions": {}, "parts": []}
        try:
            with open(self.live + ".json", encoding="utf-8") as handle:
                return json.load(handle)
        except FileNotFoundError:
            return {"versions": {}, "parts": files_below(self.live, "pkg")}
        except ValueError as error:
            raise PublishError(f"{self.live}.json: not a manifest of this tool ({error})")

    def unchanged(self, name, key):
        live = self.manifest["versions"].get(name)
        return bool(live) and live["key"] == key

    def lines_for(self, name, key, plain, distinct):
        """The part lines of a package: those it had in the live publication when it is unchanged, so
        that interrupted hosts resume; else the plain ones, or the distinct ones when a part of the live
        publication has a plain name, so that no host mixes parts of two packages."""
        if self.unchanged(name, key):
            return self.manifest["versions"][name]["lines"]
        if self.live and any(os.path.lexists(os.path.join(self.live, line)) for line in plain):
            return distinct
        return plain

    def carried(self, own):
        """The live publication's own parts that the new one does not make."""
        made = set(own)
        return [line for line in self.manifest["parts"] if line not in made]

    def create(self):
        os.makedirs(self.folder, exist_ok=True)
        tree = tempfile.mkdtemp(prefix=time.strftime("%Y%m%d-%H%M%S-"), dir=self.folder)
        os.chmod(tree, 0o777 & ~UMASK)  # nginx's workers may run as another user
        return tree

    def carry(self, tree, lines):
        for line in lines:
            target = os.path.join(tree, line)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            try:
                os.link(os.path.join(self.live, line), target)
            except OSError:
                shutil.copyfile(os.path.join(self.live, line), target)

    def commit(self, tree, manifest):
        write_file(tree + ".json", json.dumps(manifest, indent=1, sort_keys=True) + "\n")
        self._swap(tree)
        keep = {os.path.basename(tree), os.path.basename(self.live or "")}
        for entry in os.listdir(self.folder):
            tree_name = entry[:-len(".json")] if entry.endswith(".json") else entry
            if tree_name not in keep:
                remove_path(os.path.join(self.folder, entry))

    def _swap(self, tree):
        link = os.path.join(os.path.dirname(self.served), "." + os.path.basename(self.served) + ".next")
        remove_path(link)
        os.makedirs(os.path.dirname(self.served), exist_ok=True)
        os.symlink(os.path.relpath(tree, os.path.dirname(self.served)), link)
        if self.live == self.served:
            # A tree of an earlier tool is a folder, which no rename can replace by a link: it goes
            # beside the new tree first, the one moment when the served path is missing.
            self.live = os.path.join(self.folder, "earlier-" + os.path.basename(tree))
            os.rename(self.served, self.live)
        os.replace(link, self.served)
