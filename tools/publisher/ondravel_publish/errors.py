"""The failures the tool reports in one line."""


class PublishError(Exception):
    """A depot or an output that cannot be used: exit status 1."""


class UsageError(PublishError):
    """A command line that cannot be used: exit status 2."""
