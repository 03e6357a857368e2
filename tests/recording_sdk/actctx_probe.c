/* A DLL with nothing but a manifest resource: the recording SDK's test makes an
 * activation context from it. */
int actctx_probe_anchor;
