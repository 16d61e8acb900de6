"""--server DIR: the served tree of the agents' answers and the package parts, published atomically."""

import os

from .files import lines_text, write_file
from .index import ServerIndex, chain_head, channel_lines, served_channels, server_index
from .nginx import write_nginx
from .parts import PackagePlan
from .protocol import (CONFIRMATION_AGENT, FILE_LIST_AGENT, INDEX_AGENT, SIGNATURE_AGENT, VERSION_LIST_AGENT,
                       WELCOME_AGENT)
from .publications import Publications
from .versions import version_list


def answer_folder(chain):
    """Where a chain's answers are below each agent's folder: the default channel's at its top, so
    that its tree is the one hosts have always been served."""
    return "" if chain.default else f"_{chain.channel}"


class ServerTree:
    def __init__(self, directory, options):
        self.directory = os.path.abspath(directory)
        self.options = options
        self.base = "/" + options.base.strip("/")
        self.html = os.path.join(self.directory, "html")
        self.served = os.path.join(self.html, self.base.lstrip("/"))
        self.nginx = os.path.join(self.directory, "nginx")

    def live_index(self):
        """The index the live publication serves the default channel, or None."""
        return ServerIndex(self.served).read()

    def live_indexes(self):
        """The indexes the live publication serves, the default channel's first (None when it has none)."""
        return [self.live_index()] + [ServerIndex(self.served, channel).read() for channel in served_channels(self.served)]

    def chain_plans(self, chains, packages, publications):
        """For each chain, its versions' PackagePlans. A package chains share (one built file) is one plan; a version's
        first package has the plain part names, another of another chain's the channel's folder."""
        shared, named, result = {}, set(), []
        for chain, chain_packages in zip(chains, packages):
            plans = []
            for version in chain.versions:
                package, extension, packed = chain_packages[version.name]
                if package not in shared:
                    channel = chain.channel if version.name in named else None
                    shared[package] = PackagePlan(packed, package, extension, self.options.part_size, publications,
                                                  channel)
                    named.add(version.name)
                plans.append(shared[package])
            result.append(plans)
        return result, list(shared.values())

    def publish(self, chains, packages, signatures, signer):
        """Writes the new tree, its indexes signed by signer (index.IndexSigner), and swaps it in."""
        publications = Publications(self.directory, self.served)
        chain_plans, plans = self.chain_plans(chains, packages, publications)
        own = [line for plan in plans for line in plan.lines]
        carried = publications.carried(own)
        if self.options.dry_run:
            self.describe(plans, carried, publications, signer.stamp)
            return
        tree = publications.create()
        write_file(os.path.join(tree, WELCOME_AGENT), WELCOME_AGENT + "\n")
        for plan in plans:
            if not plan.unchanged:
                for line, data in plan.parts():
                    write_file(os.path.join(tree, line), data)
        for chain, plans_of_chain, chain_signatures in zip(chains, chain_plans, signatures):
            answers = self.write_answers(tree, chain, plans_of_chain, chain_signatures)
            foreign = self.write_foreign_answers(tree, chain)
            text = server_index(signer.stamp, plans_of_chain, answers, chain_head(chain, foreign), channel_lines)
            channel = None if chain.default else chain.channel
            ServerIndex(tree, channel).write(text, signer.sign(text, "server-" + chain.channel))
        # An unchanged package keeps its part files themselves: their validators (nginx's ETag) stay,
        # so that a host stopped inside a part asks for its rest.
        publications.carry(tree, [line for plan in plans if plan.unchanged for line in plan.lines])
        publications.carry(tree, carried)
        write_nginx(self.directory, self.html, self.base, self.options, [chain.channel for chain in chains])
        publications.commit(tree, {"versions": {plan.slot: {"key": plan.key, "lines": plan.lines}
                                                for plan in plans}, "parts": own})

    def write_answers(self, tree, chain, plans, signatures):
        """Writes a chain's answers (the default channel's at the top of their agent's folder, another's
        in _<channel>/ below it); version name -> agent -> the answer written."""
        answers = {plan.version.name: {} for plan in plans}

        def agent_answer(agent, version_name, content):
            write_file(os.path.join(tree, f"{agent}.answers", answer_folder(chain), version_name), content)
            answers[version_name][agent] = content

        for position, plan in enumerate(plans):
            later = chain.versions[position + 1:]
            agent_answer(VERSION_LIST_AGENT, plan.version.name, version_list(later) if later else "0\n")
            agent_answer(FILE_LIST_AGENT, plan.version.name, lines_text([f"pkg/{plan.version.name}"] + plan.lines))
            agent_answer(CONFIRMATION_AGENT, plan.version.name, "OK\n")
            if plan.version.name in signatures:
                agent_answer(SIGNATURE_AGENT, plan.version.name, signatures[plan.version.name])
        return answers

    def write_foreign_answers(self, tree, chain):
        """A host at a version outside the chain is offered the chain's newest version alone, which is
        whole; version name -> the answer written."""
        answer = version_list([chain.newest()])
        for version in chain.foreign:
            write_file(os.path.join(tree, f"{VERSION_LIST_AGENT}.answers", answer_folder(chain), version.name), answer)
        return {version.name: answer for version in chain.foreign}

    def describe(self, plans, carried, publications, stamp):
        print(f"ondravel-publish: dry run: would publish to {self.served} (nginx files in {self.nginx})"
              + (f", beside the live publication {publications.live}" if publications.live else ""))
        for plan in plans:
            state = "unchanged, same parts" if plan.lines == publications.manifest["versions"].get(
                plan.slot, {}).get("lines") else "new parts"
            print(f"  {plan.slot}: {len(plan.data)} bytes in {len(plan.lines)} parts ({state}): "
                  f"{plan.lines[0]}" + (" ..." if len(plan.lines) > 1 else ""))
        if carried:
            print(f"  {len(carried)} parts of the live publication kept reachable until the next one")
        if self.options.sign_key:
            print(f"  every package but the baseline's would be signed with {self.options.sign_key}")
        print(f"  the {stamp.describe()} would be served by {INDEX_AGENT}"
              + (", signed" if self.options.sign_key else ", unsigned"))
