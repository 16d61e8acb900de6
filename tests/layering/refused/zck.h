#error "a header of ours hands this third-party header on to every layer that includes it"
