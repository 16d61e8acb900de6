"""--server DIR: the served tree of the agents' answers and the package parts, published atomically."""

import os
import shutil

from .files import lines_text, write_file
from .index import ServerIndex, server_index
from .nginx import write_nginx
from .parts import PackagePlan
from .protocol import (CONFIRMATION_AGENT, FILE_LIST_AGENT, INDEX_AGENT, SIGNATURE_AGENT, VERSION_LIST_AGENT,
                       WELCOME_AGENT)
from .publications import Publications
from .versions import version_list
from .zchunk import SUFFIX as ZCHUNK_SUFFIX


class ServerTree:
    def __init__(self, directory, options):
        self.directory = os.path.abspath(directory)
        self.options = options
        self.base = "/" + options.base.strip("/")
        self.html = os.path.join(self.directory, "html")
        self.served = os.path.join(self.html, self.base.lstrip("/"))
        self.nginx = os.path.join(self.directory, "nginx")

    def live_index(self):
        """The index the live publication serves, or None."""
        return ServerIndex(self.served).read()

    def publish(self, versions, packages, signatures, signer, forms):
        """Writes the new tree, its index signed by signer (index.IndexSigner), and swaps it in;
        forms: version name -> the zchunk form of its package (--delta), served beside its parts."""
        publications = Publications(self.directory, self.served)
        plans = [PackagePlan(version, *packages[version.name], self.options.part_size, publications)
                 for version in versions]
        own = [line for plan in plans for line in plan.lines]
        carried = publications.carried(own)
        if self.options.dry_run:
            self.describe(plans, carried, publications, signer.stamp)
            return
        tree = publications.create()
        answers = self.write_tree(tree, versions, plans, signatures)
        text = server_index(signer.stamp, plans, answers, self.write_zchunks(tree, plans, forms))
        ServerIndex(tree).write(text, signer.sign(text, "server"))
        # An unchanged package keeps its part files themselves: their validators (nginx's ETag) stay,
        # so that a host stopped inside a part asks for its rest.
        publications.carry(tree, [line for plan in plans if plan.unchanged for line in plan.lines])
        publications.carry(tree, carried)
        write_nginx(self.directory, self.html, self.base, self.options)
        publications.commit(tree, {"versions": {plan.version.name: {"key": plan.key, "lines": plan.lines}
                                                for plan in plans}, "parts": own})

    def write_tree(self, tree, versions, plans, signatures):
        """Writes the answers and the new parts; version name -> agent -> the answer written."""
        answers = {plan.version.name: {} for plan in plans}

        def agent_answer(agent, version_name, content):
            write_file(os.path.join(tree, f"{agent}.answers", version_name), content)
            answers[version_name][agent] = content

        write_file(os.path.join(tree, WELCOME_AGENT), WELCOME_AGENT + "\n")
        for position, plan in enumerate(plans):
            later = versions[position + 1:]
            agent_answer(VERSION_LIST_AGENT, plan.version.name, version_list(later) if later else "0\n")
            if not plan.unchanged:
                for line, data in plan.parts():
                    write_file(os.path.join(tree, line), data)
            agent_answer(FILE_LIST_AGENT, plan.version.name, lines_text([f"pkg/{plan.version.name}"] + plan.lines))
            agent_answer(CONFIRMATION_AGENT, plan.version.name, "OK\n")
            if plan.version.name in signatures:
                agent_answer(SIGNATURE_AGENT, plan.version.name, signatures[plan.version.name])
        return answers

    @staticmethod
    def write_zchunks(tree, plans, forms):
        """Each zchunk file beside its package's first part, written anew: version name -> its line
        and form (index.zchunk_line)."""
        zchunks = {}
        for plan in plans:
            if plan.version.name in forms:
                line = plan.lines[0].rsplit(".", 1)[0] + ZCHUNK_SUFFIX
                shutil.copyfile(forms[plan.version.name].path, os.path.join(tree, line))
                zchunks[plan.version.name] = (line, forms[plan.version.name])
        return zchunks

    def describe(self, plans, carried, publications, stamp):
        print(f"ondravel-publish: dry run: would publish to {self.served} (nginx files in {self.nginx})"
              + (f", beside the live publication {publications.live}" if publications.live else ""))
        for plan in plans:
            state = "unchanged, same parts" if plan.lines == publications.manifest["versions"].get(
                plan.version.name, {}).get("lines") else "new parts"
            print(f"  {plan.version.name}: {len(plan.data)} bytes in {len(plan.lines)} parts ({state}): "
                  f"{plan.lines[0]}" + (" ..." if len(plan.lines) > 1 else ""))
        if carried:
            print(f"  {len(carried)} parts of the live publication kept reachable until the next one")
        if self.options.sign_key:
            print(f"  every package but the baseline's would be signed with {self.options.sign_key}")
        print(f"  the {stamp.describe()} would be served by {INDEX_AGENT}"
              + (", signed" if self.options.sign_key else ", unsigned"))
