"""The standalone nginx.conf of a published server, for another address, on standard output: what
scripts/run-example-server.sh serves the sample with. Started by root, its workers run as the owner
of the published folder or nobody, never as root.

    python3 -m ondravel_publish.standalone DIR [HOST:]PORT [--for-root]
"""

import os
import sys

from .cli import ArgumentParser, listen_argument
from .nginx import standalone_configuration


def main(arguments):
    parser = ArgumentParser(prog="ondravel_publish.standalone", description=__doc__.split("\n\n")[0])
    parser.add_argument("server", metavar="DIR", help="a folder written by ondravel-publish --server")
    parser.add_argument("listen", type=listen_argument, help="the address nginx listens on ([HOST:]PORT)")
    parser.add_argument("--for-root", action="store_true",
                        help="for nginx started by root (default: started by the user who runs this)")
    options = parser.parse_args(arguments)
    directory = os.path.abspath(options.server)
    if not os.path.isfile(os.path.join(directory, "nginx", "http.conf")):
        print(f"{parser.prog}: {directory} holds no server of ondravel-publish --server", file=sys.stderr)
        return 1
    sys.stdout.write(standalone_configuration(directory, options.listen, options.for_root or os.geteuid() == 0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
